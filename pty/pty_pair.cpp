/*
 * Builds the pair in the order the system needs: the master is opened, granted and unlocked before
 * the slave's device is opened and made raw. A step that fails goes through fail, which records
 * the reason and closes both ends, so open leaves either a full pair or none.
 */
#include "pty/pty_pair.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool PtyPair::open(speed_t speed)
{
    close();
    m_errorString.clear();
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        return fail(QStringLiteral("posix_openpt"));
    char name[128] = {};
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0
        || ::ptsname_r(m_master, name, sizeof name) != 0)
        return fail(QStringLiteral("grantpt/unlockpt/ptsname"));
    m_slavePath = QFile::decodeName(name);
    // O_NOCTTY keeps the slave from becoming this process's controlling terminal.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio {};
    if (m_slave < 0 || ::tcgetattr(m_slave, &tio) != 0)
        return fail(m_slavePath);
    ::cfmakeraw(&tio);
    if (::cfsetspeed(&tio, speed) != 0 || ::tcsetattr(m_slave, TCSANOW, &tio) != 0)
        return fail(m_slavePath);
    // Whoever plays the far end polls, so a program that stops reading never blocks it.
    const int flags = ::fcntl(m_master, F_GETFL);
    if (flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail(QStringLiteral("fcntl"));
    return true;
}

void PtyPair::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    // With -1 stored, a later close() skips the master instead of closing a number that may belong
    // to another file by then.
    m_master = -1;
}

void PtyPair::close()
{
    closeMaster();
    if (m_slave >= 0)
        ::close(m_slave);
    m_slave = -1;
}

bool PtyPair::fail(const QString &what)
{
    // Taken before close() can overwrite errno.
    m_errorString
        = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
    close();
    return false;
}
