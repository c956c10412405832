#include "bench_pty.h"

#include "pty/runtime_folder.h"

#include <QFile>

#include <cerrno>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

QString benchRuntimeDir()
{
    return privateRuntimeFolder(QStringLiteral("quorlin-bench"));
}

BenchPty::BenchPty()
{
    // Raw both ways, at the speed a new pseudo-terminal has: the bytes reach the program as
    // written. Every writer polls the non-blocking master, so a reader that stops taking bytes
    // never blocks the driver.
    if (!m_pty.open(B38400))
        m_error = m_pty.errorString();
}

BenchPty::~BenchPty()
{
    if (!m_linkPath.isEmpty())
        QFile::remove(m_linkPath);
    m_pty.close();
}

bool BenchPty::linkAs(const QString &runtimeDir, int comNumber)
{
    if (!isValid() || runtimeDir.isEmpty())
        return false;
    m_linkPath = runtimeDir + QStringLiteral("/quorlin/COM%1").arg(comNumber);
    QFile::remove(m_linkPath);
    if (!QFile::link(m_pty.slavePath(), m_linkPath)) {
        m_error = QStringLiteral("cannot link %1").arg(m_linkPath);
        return false;
    }
    return true;
}

int BenchPty::queuedTowardsSlave() const
{
    int queued = 0;
    if (m_pty.slave() < 0 || ::ioctl(m_pty.slave(), FIONREAD, &queued) != 0)
        return 0;
    return queued;
}

qint64 BenchPty::drainMaster()
{
    if (m_pty.master() < 0)
        return 0;
    qint64 total = 0;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_pty.master(), buf, sizeof buf);
        if (n > 0) {
            total += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    return total;
}
