/*
 * Runs the board program as a child process and follows its standard output line by line. start()
 * reads the first line into its own field; waitForLine() and terminate() then move later lines
 * into m_output, so output() holds just what those two have read. Each wait for a line shares one
 * deadline across its reads.
 */
#include "support/board_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>

namespace {

// Generous: the program starts, answers and ends in a fraction of a second, but a busy machine
// may give it as little as a hundredth of a processor.
constexpr int DeadlineMs = 60000;

} // namespace

BoardProcess::BoardProcess()
{
    // Qt takes a runtime folder only when it is ours and private.
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

BoardProcess::~BoardProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        // The child must be gone before the members are destroyed, since that removes the
        // temporary folder it uses.
        m_process.waitForFinished();
    }
}

void BoardProcess::shareRuntimeWith(const BoardProcess &other)
{
    // Only the path is taken: `other` still owns the folder and must outlive this board. It has
    // effect only before start(), which hands the path to the program.
    m_runtimePath = other.m_runtimePath;
}

QString BoardProcess::folderPath() const
{
    return m_runtimePath + QStringLiteral("/quorlin");
}

QString BoardProcess::linkPath(int com) const
{
    return folderPath() + QStringLiteral("/COM") + QString::number(com);
}

bool BoardProcess::start(const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimePath);
    m_process.setProcessEnvironment(env);
    m_process.start(QStringLiteral(QUORLIN_BOARD_BIN), arguments);
    if (!m_process.waitForStarted())
        return false;
    QDeadlineTimer deadline(DeadlineMs);
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running
        && !deadline.hasExpired())
        m_process.waitForReadyRead(int(deadline.remainingTime()));
    m_firstLine = m_process.readLine().trimmed();
    if (m_firstLine.startsWith("quorlin-board: COM"))
        return true;
    // Lets the program end first, so that its standard error is complete for errorOutput().
    m_process.waitForFinished(DeadlineMs);
    return false;
}

bool BoardProcess::terminate()
{
    m_process.terminate();
    if (!m_process.waitForFinished(DeadlineMs))
        return false;
    m_output += m_process.readAllStandardOutput();
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

QByteArray BoardProcess::waitForLine(QByteArrayView text)
{
    QDeadlineTimer deadline(DeadlineMs);
    for (;;) {
        // Lines already buffered are searched before the state is checked, so the last words of an
        // ended program are still found. A returned line is consumed: the next call with the same
        // text finds a later one.
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine();
            m_output += line;
            if (line.contains(text))
                return line.trimmed();
        }
        if (m_process.state() != QProcess::Running || deadline.hasExpired())
            return {};
        m_process.waitForReadyRead(int(deadline.remainingTime()));
    }
}
