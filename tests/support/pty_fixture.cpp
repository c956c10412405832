#include "support/pty_fixture.h"

#include "pty/runtime_folder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

const QString &runtimeDir()
{
    static const QString path = privateRuntimeFolder(QStringLiteral("quorlin-runtime"));
    return path;
}

// Sleeps until the master has something to read or ms have passed.
void waitReadable(int fd, int ms)
{
    pollfd p { fd, POLLIN, 0 };
    ::poll(&p, 1, ms);
}

} // namespace

PtyFixture::PtyFixture(int comNumber)
    : m_comNumber(comNumber)
{
    if (runtimeDir().isEmpty()) {
        m_error = QStringLiteral("no private runtime directory could be made");
        return;
    }
    if (openPair() && !link(comNumber))
        m_pty.close();
}

PtyFixture::~PtyFixture()
{
    m_pty.close();
    for (const int n : std::as_const(m_links))
        QFile::remove(linkPath(n));
}

QString PtyFixture::comName() const
{
    return QStringLiteral("COM%1").arg(m_comNumber);
}

QString PtyFixture::linkPath(int comNumber)
{
    return runtimeDir() + QStringLiteral("/quorlin/COM%1").arg(comNumber);
}

bool PtyFixture::addLink(int comNumber)
{
    return isValid() && link(comNumber);
}

bool PtyFixture::link(int comNumber)
{
    const QString path = linkPath(comNumber);
    QFile::remove(path);
    if (!QFile::link(m_pty.slavePath(), path)) {
        m_error = QStringLiteral("cannot link %1 to %2").arg(path, m_pty.slavePath());
        return false;
    }
    if (!m_links.contains(comNumber))
        m_links.append(comNumber);
    return true;
}

bool PtyFixture::openPair()
{
    // 38400 is the speed a new pseudo-terminal has; the program under test sets its own.
    if (m_pty.open(B38400))
        return true;
    m_error = m_pty.errorString();
    return false;
}

QByteArray PtyFixture::readAvailable(qsizetype maxBytes)
{
    QByteArray out;
    if (m_pty.master() < 0)
        return out;
    char buf[4096];
    while (out.size() < maxBytes) {
        const size_t room = size_t(qMin<qsizetype>(qsizetype(sizeof buf), maxBytes - out.size()));
        const ssize_t n = ::read(m_pty.master(), buf, room);
        if (n > 0) {
            out.append(buf, n);
            continue;
        }
        // EAGAIN: nothing waits; EIO: no slave is open, so nothing can wait either.
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    return out;
}

QByteArray PtyFixture::readExactly(int n, int timeoutMs, EventHandling events)
{
    QByteArray out;
    if (m_pty.master() < 0)
        return out;
    const QDeadlineTimer deadline(timeoutMs);
    while (out.size() < n) {
        if (events == EventHandling::Process)
            QCoreApplication::processEvents();
        char buf[4096];
        const qsizetype want = qMin<qsizetype>(n - out.size(), sizeof buf);
        const ssize_t got = ::read(m_pty.master(), buf, size_t(want));
        if (got > 0) {
            out.append(buf, got);
            continue;
        }
        if (deadline.hasExpired())
            break;
        // Short sleeps: the serial port under test only writes while its events are handled.
        waitReadable(m_pty.master(), 5);
    }
    return out;
}

bool PtyFixture::write(QByteArrayView bytes)
{
    if (m_pty.master() < 0)
        return false;
    // A program that takes nothing for this long has stopped reading; one that reads slowly,
    // as on a busy machine, may take megabytes for as long as it needs.
    constexpr int StillMs = 30000;
    QDeadlineTimer deadline(StillMs);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_pty.master(), bytes.data() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            deadline.setRemainingTime(StillMs);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (deadline.hasExpired())
            return false;
        // The slave's input queue is full until the program reads from it.
        QCoreApplication::processEvents();
        pollfd p { m_pty.master(), POLLOUT, 0 };
        ::poll(&p, 1, 5);
    }
    return true;
}

bool PtyFixture::writeChunks(const QList<QByteArray> &chunks)
{
    for (const QByteArray &chunk : chunks) {
        if (!write(chunk))
            return false;
        // The bytes reach the slave's queue shortly after the write and leave it when the
        // program reads them; wait a little for both, never long.
        const QDeadlineTimer deadline(500);
        processEventsFor(5);
        int queued = 0;
        while (
            !deadline.hasExpired() && ::ioctl(m_pty.slave(), FIONREAD, &queued) == 0 && queued > 0)
            processEventsFor(5);
    }
    return true;
}

void PtyFixture::closeMaster()
{
    // The slave stays open: it keeps the pty's number from being handed to another process
    // while the program under test may still hold the serial lock named after it.
    m_pty.closeMaster();
}

bool PtyFixture::reopen()
{
    m_pty.close();
    if (!openPair())
        return false;
    for (const int n : QList<int>(m_links)) {
        if (!link(n)) {
            m_pty.close();
            return false;
        }
    }
    return true;
}

void PtyFixture::processEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
