/*
 * Runs the board as a child process and learns its terminal from a symbolic link: start launches
 * it, polls for the link and keeps its target.
 */
#include "simulated_board.h"

#include "bench_pty.h"
#include "stop_process.h"

#include <QFileInfo>
#include <QThread>

SimulatedBoard::SimulatedBoard(const QString &program)
{
    m_process.setProgram(program);
    m_process.setArguments(
        { QStringLiteral("--com"), QStringLiteral("1"), QStringLiteral("--force") });
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

SimulatedBoard::~SimulatedBoard()
{
    stop();
}

void SimulatedBoard::stop()
{
    stopProcess(m_process);
}

bool SimulatedBoard::start()
{
    const QString runtime = benchRuntimeDir();
    if (runtime.isEmpty())
        return false;
    m_process.start();
    if (!m_process.waitForStarted())
        return false;
    const QString link = runtime + QStringLiteral("/quorlin/COM1");
    for (int n = 0; n < 100 && !QFileInfo::exists(link); ++n)
        QThread::msleep(50);
    // The target is empty for a path that is no link, so start then returns false.
    m_device = QFileInfo(link).symLinkTarget();
    return !m_device.isEmpty();
}
