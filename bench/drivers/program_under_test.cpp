/*
 * Runs a terminal program as a child process and follows it through its window and its entries
 * under /proc. start() prepares the environment, launches the process, then finds and focuses its
 * window; a failure on the way goes through fail(), which stores the message and stops the
 * process. The PID recorded by start() is what the later CPU, open-device and lock checks work
 * with, so they need a successful start first. Stopping also clears the serial locks that carry
 * this PID.
 */
#include "program_under_test.h"

#include "process_stats.h"
#include "stop_process.h"
#include "wm_ping.h"
#include "xdo.h"

#include "serial/device_holders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>

namespace {

// Whether the process holds the device open.
bool holdsOpen(qint64 pid, const QString &device)
{
    // Each entry is a link named after a descriptor number. QDir::System is needed because
    // QDir::Files alone leaves out links to devices.
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        // The comparison is by text, so device must be the real path; a link that leads to the
        // device would not match.
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == device)
            return true;
    }
    return false;
}

// CuteCom takes its device, line settings and terminator from its settings file.
bool writeCuteComSettings(const QString &home, const QString &device)
{
    const QString dir = home + QStringLiteral("/.config/CuteCom");
    if (!QDir().mkpath(dir))
        return false;
    QFile file(dir + QStringLiteral("/CuteCom5.conf"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = "[CuteCom]\n"
                            "CharacterDelay=0\n"
                            "LineTerminator=1\n"
                            "Protocol=0\n"
                            "session=Default\n"
                            "\n"
                            "[sessions]\n"
                            "1\\BaudRate=115200\n"
                            "1\\DataBits=8\n"
                            "1\\Device="
        + device.toUtf8()
        + "\n"
          "1\\FlowControl=0\n"
          "1\\OpenMode=3\n"
          "1\\Parity=0\n"
          "1\\StopBits=1\n"
          "1\\autoReconnect=false\n"
          "1\\name=Default\n"
          "1\\showCtrlCharacters=false\n"
          "1\\showTimestamp=false\n"
          "size=1\n";
    return file.write(text) == text.size();
}

// The peer ends on SIGTERM without removing its serial lock; the driver leaves no lock of a
// program it ended behind in the machine's lock folder.
void removeLeftLocks(qint64 pid)
{
    const QDir folder(QStringLiteral("/run/lock"));
    for (const QString &name : folder.entryList({ QStringLiteral("LCK..*") }, QDir::Files)) {
        const QString path = folder.filePath(name);
        if (DeviceHolders::lockFilePid(DeviceHolders::readLockFile(path)) == pid)
            QFile::remove(path);
    }
}

} // namespace

ProgramUnderTest::ProgramUnderTest(QString name, QString program, QString peerShim)
    : m_name(std::move(name))
    , m_program(std::move(program))
    , m_shim(std::move(peerShim))
{
}

ProgramUnderTest::~ProgramUnderTest()
{
    stop();
}

bool ProgramUnderTest::fail(const QString &message)
{
    m_error = message;
    stop();
    return false;
}

bool ProgramUnderTest::start(const QString &peerDevice)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!isQuorlin()) {
        // The folder lives as long as this object or until the next start, so the settings stay in
        // place while the program runs.
        m_home = std::make_unique<QTemporaryDir>(
            QDir::tempPath() + QStringLiteral("/quorlin-peer-home-XXXXXX"));
        if (!m_home->isValid() || !writeCuteComSettings(m_home->path(), peerDevice))
            return fail(QStringLiteral("cannot write the settings of %1").arg(m_name));
        env.insert(QStringLiteral("HOME"), m_home->path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->path() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("LD_PRELOAD"), m_shim);
    }
    m_process.setProgram(m_program);
    m_process.setProcessEnvironment(env);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start();
    if (!m_process.waitForStarted())
        return fail(QStringLiteral("%1 did not start").arg(m_name));
    // Kept because processId() gives 0 once the process has ended, when stop() still needs the
    // number to find its locks.
    m_pid = m_process.processId();
    WmPing ping;
    m_window = ping.findWindow(pid_t(m_pid), 10000);
    if (!m_window)
        return fail(QStringLiteral("no window of %1").arg(m_name));
    QThread::msleep(500);
    Xdo::focus(m_window);
    return true;
}

void ProgramUnderTest::stop()
{
    // Taken before the process is ended, so that a repeated call, such as the destructor's after
    // an explicit stop, does not search the locks again for a PID that may by then belong to
    // another process.
    const bool wasRunning = m_process.state() != QProcess::NotRunning;
    stopProcess(m_process);
    if (wasRunning && m_process.state() == QProcess::NotRunning)
        removeLeftLocks(m_pid);
}

bool ProgramUnderTest::waitHoldsOpen(const QString &device, int timeoutMs) const
{
    // Looks first and sleeps after: a timeout of 120 gives three looks, at about 0, 50 and 100 ms,
    // and a timeout of 0 gives none and returns false.
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (holdsOpen(m_pid, device))
            return true;
        QThread::msleep(50);
    }
    return false;
}

double ProgramUnderTest::cpuSeconds() const
{
    return ProcessStats::cpuSecondsOf(pid_t(m_pid));
}

ProcessStats::ThreadRunTimes ProgramUnderTest::threadRunTimes() const
{
    return ProcessStats::threadRunTimesOf(pid_t(m_pid));
}

bool ProgramUnderTest::openPeerPort(const QString &device)
{
    // The key press names no window, so it relies on the focus set at the end of start(). Success
    // is judged by the device being held open.
    Xdo::key(QStringLiteral("alt+o"));
    return waitHoldsOpen(device, 3000);
}
