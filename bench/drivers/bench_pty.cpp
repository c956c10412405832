#include "bench_pty.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(
        QLatin1String(what), QString::fromLocal8Bit(strerror(errno)));
}

} // namespace

QString benchRuntimeDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QLatin1String("/quorlin-bench-XXXXXX"));
    static const QString path = [] {
        if (!dir.isValid())
            return QString();
        // Qt takes a runtime directory only when it is ours and private.
        QFile::setPermissions(
            dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (!QDir(dir.path()).mkpath(QStringLiteral("quorlin")))
            return QString();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
        return dir.path();
    }();
    return path;
}

BenchPty::BenchPty()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    char name[128] = {};
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0
        || ::ptsname_r(m_master, name, sizeof name) != 0) {
        m_error = systemError("posix_openpt");
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio {};
    if (m_slave < 0 || ::tcgetattr(m_slave, &tio) != 0) {
        m_error = systemError("open slave");
        ::close(m_master);
        m_master = -1;
        return;
    }
    // Raw both ways: the bytes reach the program as written.
    ::cfmakeraw(&tio);
    ::tcsetattr(m_slave, TCSANOW, &tio);
    // Every writer polls, so a reader that stops taking bytes never blocks the driver.
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

BenchPty::~BenchPty()
{
    if (!m_linkPath.isEmpty())
        QFile::remove(m_linkPath);
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

bool BenchPty::linkAs(const QString &runtimeDir, int comNumber)
{
    if (!isValid() || runtimeDir.isEmpty())
        return false;
    m_linkPath = runtimeDir + QStringLiteral("/quorlin/COM%1").arg(comNumber);
    QFile::remove(m_linkPath);
    if (!QFile::link(m_slavePath, m_linkPath)) {
        m_error = QStringLiteral("cannot link %1").arg(m_linkPath);
        return false;
    }
    return true;
}

int BenchPty::queuedTowardsSlave() const
{
    int queued = 0;
    if (m_slave < 0 || ::ioctl(m_slave, FIONREAD, &queued) != 0)
        return 0;
    return queued;
}

qint64 BenchPty::drainMaster()
{
    if (m_master < 0)
        return 0;
    qint64 total = 0;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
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
