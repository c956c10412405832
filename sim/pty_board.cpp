#include "pty_board.h"

#include <QFile>
#include <QSocketNotifier>

#include "line_noise.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Answers beyond this many unsent bytes are dropped: nobody is reading.
constexpr qsizetype MaxQueuedBytes = 64 * 1024;
// Read at most this much at a time: a far end that writes faster than the board answers
// would otherwise keep the reading going for as long as it writes, with no answer sent and no
// signal taken meanwhile. The rest waits for the next turn of the event loop.
constexpr qsizetype MaxReadBytes = 64 * 1024;
constexpr int RetryMs = 10;

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(
        QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

namespace QuorlinSim {

PtyBoard::PtyBoard(BoardSession &session, const Settings &settings, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_settings(settings)
{
    m_writeTimer.setSingleShot(true);
    connect(&m_writeTimer, &QTimer::timeout, this, &PtyBoard::writeDue);
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setTimerType(Qt::PreciseTimer);
    connect(
        &m_stallTimer, &QTimer::timeout, this, [this] { m_stalled ? endStall() : beginStall(); });
}

PtyBoard::~PtyBoard()
{
    closeTerminal();
    m_link.remove();
}

bool PtyBoard::start()
{
    m_clock.start();
    if (!openTerminal())
        return false;
    watchOpens();
    if (!m_link.make(m_settings.com, m_devicePath, m_settings.force)) {
        m_errorString = m_link.errorString();
        closeTerminal();
        return false;
    }
    m_readNotifier = new QSocketNotifier(m_pty.master(), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyBoard::readMaster);
    if (m_settings.stallForMs > 0) {
        m_stallStartMs = m_settings.stallEveryMs - m_settings.stallForMs;
        m_stallTimer.start(msUntil(m_stallStartMs));
    }
    return true;
}

void PtyBoard::unplug()
{
    // The name goes first, so whoever sees the hang-up finds the port gone as well.
    m_link.remove();
    closeTerminal();
}

bool PtyBoard::openTerminal()
{
    if (!m_pty.open(B115200)) {
        m_errorString = m_pty.errorString();
        return false;
    }
    m_devicePath = m_pty.slavePath();
    return true;
}

void PtyBoard::watchOpens()
{
    // The board holds the terminal open for good, so the kernel never sees its last close: a
    // program that made it exclusive and ended without closing it (killed, crashed) would
    // leave it so, and no one but root could open the port again; and answers not yet read
    // would wait for the next open. The opens and closes are counted instead, and the last
    // close does what it does on a serial device. Without inotify the board serves all the
    // same.
    m_openWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_openWatch < 0)
        return;
    if (::inotify_add_watch(
            m_openWatch, QFile::encodeName(m_devicePath).constData(), IN_OPEN | IN_CLOSE)
        < 0) {
        ::close(m_openWatch);
        m_openWatch = -1;
        return;
    }
    m_openNotifier = new QSocketNotifier(m_openWatch, QSocketNotifier::Read, this);
    connect(m_openNotifier, &QSocketNotifier::activated, this, &PtyBoard::countOpens);
}

void PtyBoard::countOpens()
{
    if (m_openWatch < 0)
        return;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_openWatch, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->mask & IN_OPEN)
                ++m_openCount;
            if ((event->mask & IN_CLOSE) && m_openCount > 0 && --m_openCount == 0)
                portClosed();
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

void PtyBoard::portClosed()
{
    ::ioctl(m_pty.slave(), TIOCNXCL);
    // Nobody receives what the board sends meanwhile, as on a serial line: the answers still
    // waiting in the terminal or here are not read at the next open.
    ::tcflush(m_pty.slave(), TCIFLUSH);
    m_writeTimer.stop();
    m_queue.clear();
    m_queuedBytes = 0;
}

void PtyBoard::closeTerminal()
{
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_openNotifier;
    m_openNotifier = nullptr;
    if (m_openWatch >= 0)
        ::close(m_openWatch);
    m_openWatch = -1;
    m_openCount = 0;
    m_writeTimer.stop();
    m_stallTimer.stop();
    m_stalled = false;
    m_queue.clear();
    m_queuedBytes = 0;
    m_pty.close();
}

void PtyBoard::readMaster()
{
    // A close and a new open of the port come before the requests sent after them.
    countOpens();
    char buffer[512];
    for (qsizetype taken = 0; taken < MaxReadBytes;) {
        const ssize_t n = ::read(m_pty.master(), buffer, sizeof buffer);
        if (n > 0) {
            taken += n;
            const qint64 now = m_clock.elapsed();
            const auto exchanges = m_session.feed(QByteArrayView(buffer, n), now);
            for (const auto &x : exchanges) {
                log('<', x.request);
                if (!x.echo.isEmpty())
                    queue(x.echo, now);
                queue(x.reply, now + m_settings.latencyMs);
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        // The master only fails when the terminal itself broke; stop watching it.
        std::fprintf(stderr, "quorlin-board: %s\n",
            qPrintable(n == 0 ? QStringLiteral("terminal closed") : systemError("read")));
        m_readBroken = true;
        m_readNotifier->setEnabled(false);
        return;
    }
}

void PtyBoard::beginStall()
{
    // A timer held up past the end of the stall it was set for (the board itself was stopped
    // or starved) passes over the windows gone by instead of stalling once for each of them,
    // for no time at all; a stall under way still takes what is left of it.
    const qint64 now = m_clock.elapsed();
    if (now > m_stallStartMs)
        m_stallStartMs
            += (now - m_stallStartMs) / m_settings.stallEveryMs * m_settings.stallEveryMs;
    if (now >= m_stallStartMs + m_settings.stallForMs) {
        m_stallStartMs += m_settings.stallEveryMs;
        m_stallTimer.start(msUntil(m_stallStartMs));
        return;
    }
    m_stalled = true;
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
    logEvent(QStringLiteral("stall: reading stops for %1 s")
                 .arg(double(m_settings.stallForMs) / 1000.0, 0, 'f', 3));
    m_stallTimer.start(msUntil(m_stallStartMs + m_settings.stallForMs));
}

void PtyBoard::endStall()
{
    m_stalled = false;
    logEvent(QStringLiteral("stall over: reading again"));
    // The windows follow the clock, not the timer, so a late timer does not shift them.
    m_stallStartMs += m_settings.stallEveryMs;
    m_stallTimer.start(msUntil(m_stallStartMs));
    if (m_readNotifier && !m_readBroken) {
        m_readNotifier->setEnabled(true);
        // What piled up meanwhile is taken now, not when the next byte arrives.
        readMaster();
    }
}

int PtyBoard::msUntil(qint64 clockMs) const
{
    return int(std::max<qint64>(0, clockMs - m_clock.elapsed()));
}

void PtyBoard::queue(const QByteArray &bytes, qint64 dueMs)
{
    if (m_queuedBytes + bytes.size() > MaxQueuedBytes) {
        if (!m_overflowReported)
            std::fprintf(stderr, "quorlin-board: nobody reads the answers, dropping them\n");
        m_overflowReported = true;
        return;
    }
    m_overflowReported = false;
    // Answers go out in the order they were made, never overtaking one another.
    qint64 due = m_queue.isEmpty() ? dueMs : std::max(dueMs, m_queue.last().dueMs);
    if (m_settings.noise) {
        const QList<QByteArray> pieces = noisyPieces(bytes, m_random);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                due += 2 + m_random.bounded(8);
            m_queue.append({ due, pieces[i], i + 1 == pieces.size() ? bytes : QByteArray() });
            m_queuedBytes += pieces[i].size();
        }
    } else {
        m_queue.append({ due, bytes, bytes });
        m_queuedBytes += bytes.size();
    }
    if (!m_writeTimer.isActive())
        m_writeTimer.start(msUntil(m_queue.first().dueMs));
}

void PtyBoard::writeDue()
{
    countOpens();
    while (!m_queue.isEmpty()) {
        Piece &head = m_queue.first();
        const qint64 wait = head.dueMs - m_clock.elapsed();
        if (wait > 0) {
            m_writeTimer.start(int(wait));
            return;
        }
        const ssize_t n
            = ::write(m_pty.master(), head.bytes.constData(), size_t(head.bytes.size()));
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            std::fprintf(stderr, "quorlin-board: %s\n", qPrintable(systemError("write")));
            m_queue.clear();
            m_queuedBytes = 0;
            return;
        }
        if (n > 0) {
            head.bytes.remove(0, n);
            m_queuedBytes -= n;
        }
        if (!head.bytes.isEmpty()) {
            m_writeTimer.start(RetryMs);
            return;
        }
        for (const QByteArray &line : head.logText.split('\r')) {
            const QByteArray text = line.startsWith('\n') ? line.sliced(1) : line;
            if (!text.isEmpty())
                log('>', text);
        }
        m_queue.removeFirst();
    }
}

void PtyBoard::log(char direction, QByteArrayView text)
{
    if (!m_settings.log)
        return;
    // Seconds with a decimal point whatever the locale: scripts and tests read the log.
    const QByteArray seconds
        = QByteArray::number(double(m_clock.elapsed()) / 1000.0, 'f', 3).rightJustified(9);
    std::printf("%s %c %.*s\n", seconds.constData(), direction, int(text.size()), text.data());
    std::fflush(stdout);
}

void PtyBoard::logEvent(const QString &text)
{
    log('-', text.toLatin1());
}

} // namespace QuorlinSim
