#include "pty_board.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include "line_noise.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Answers beyond this many unsent bytes are dropped: nobody is reading.
constexpr qsizetype MaxQueuedBytes = 64 * 1024;
constexpr int RetryMs = 10;

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(
        QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

QString linkTarget(const QString &link)
{
    const QByteArray path = QFile::encodeName(link);
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
    return n < 0 ? QString() : QFile::decodeName(target.first(n));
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
}

PtyBoard::~PtyBoard()
{
    closeTerminal();
    removeLink();
}

QString PtyBoard::linkPathFor(int com)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    return runtime + QStringLiteral("/quorlin/COM") + QString::number(com);
}

bool PtyBoard::start()
{
    m_clock.start();
    if (!openTerminal())
        return false;
    if (!makeLink()) {
        closeTerminal();
        return false;
    }
    m_readNotifier = new QSocketNotifier(m_pty.master(), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyBoard::readMaster);
    return true;
}

void PtyBoard::unplug()
{
    // The name goes first, so whoever sees the hang-up finds the port gone as well.
    removeLink();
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

bool PtyBoard::makeLink()
{
    m_linkPath = linkPathFor(m_settings.com);
    if (m_linkPath.isEmpty()) {
        m_errorString = QStringLiteral("no runtime folder (XDG_RUNTIME_DIR) for the COM link");
        return false;
    }
    const QByteArray dir = QFile::encodeName(QFileInfo(m_linkPath).path());
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST) {
        m_errorString = systemError(dir.constData());
        return false;
    }
    const QByteArray link = QFile::encodeName(m_linkPath);
    struct stat st = {};
    if (::lstat(link.constData(), &st) == 0 && ::stat(link.constData(), &st) == 0
        && !m_settings.force) {
        const QString target = linkTarget(m_linkPath);
        m_errorString = QStringLiteral("COM%1 is in use: %2%3 exists (--force replaces it)")
                            .arg(m_settings.com)
                            .arg(m_linkPath, target.isEmpty() ? QString() : " -> " + target);
        return false;
    }
    // A new link under a private name renamed over the old one: the path never vanishes.
    const QByteArray fresh = link + ".new." + QByteArray::number(::getpid());
    const QByteArray device = QFile::encodeName(m_devicePath);
    ::unlink(fresh.constData());
    if (::symlink(device.constData(), fresh.constData()) != 0) {
        m_errorString = systemError(fresh.constData());
        return false;
    }
    if (::rename(fresh.constData(), link.constData()) != 0) {
        m_errorString = systemError(link.constData());
        ::unlink(fresh.constData());
        return false;
    }
    m_linkMade = true;
    return true;
}

void PtyBoard::removeLink()
{
    // A board started later with --force owns the link now; leave it to that one.
    if (m_linkMade && linkTarget(m_linkPath) == m_devicePath)
        ::unlink(QFile::encodeName(m_linkPath).constData());
    m_linkMade = false;
}

void PtyBoard::closeTerminal()
{
    delete m_readNotifier;
    m_readNotifier = nullptr;
    m_writeTimer.stop();
    m_queue.clear();
    m_queuedBytes = 0;
    m_pty.close();
}

void PtyBoard::readMaster()
{
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(m_pty.master(), buffer, sizeof buffer);
        if (n > 0) {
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
        m_readNotifier->setEnabled(false);
        return;
    }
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
        m_writeTimer.start(int(std::max<qint64>(0, m_queue.first().dueMs - m_clock.elapsed())));
}

void PtyBoard::writeDue()
{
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
    std::printf("%9.3f %c %.*s\n", double(m_clock.elapsed()) / 1000.0, direction, int(text.size()),
        text.data());
    std::fflush(stdout);
}

} // namespace QuorlinSim
