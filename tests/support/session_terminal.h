#pragma once

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

// A pseudo-terminal made the controlling terminal of a session of its own, as a terminal
// window does for its shell: a child process (sleep) leads the session until the helper goes.
class SessionOnTerminal
{
public:
    explicit SessionOnTerminal(const QString &terminal)
        : m_path(QFile::encodeName(terminal))
    {
        const char *path = m_path.constData();
        m_process.setChildProcessModifier([path] {
            ::setsid();
            const int fd = ::open(path, O_RDWR);
            if (fd >= 0)
                ::ioctl(fd, TIOCSCTTY, 0);
        });
        m_process.start(
            QStandardPaths::findExecutable(QStringLiteral("sleep")), { QStringLiteral("60") });
        m_started = m_process.waitForStarted(10000);
    }
    ~SessionOnTerminal()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    SessionOnTerminal(const SessionOnTerminal &) = delete;
    SessionOnTerminal &operator=(const SessionOnTerminal &) = delete;

    bool started() const { return m_started; }

private:
    QByteArray m_path;
    QProcess m_process;
    bool m_started = false;
};
