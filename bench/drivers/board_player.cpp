/*
 * Answers requests read from a pseudo-terminal's master on a worker thread, until a byte in a pipe
 * wakes it to stop. run() cuts the input at each CR and hands the pieces to answer(), which counts
 * per display, derives the value from the count and logs the reply once written. The log and the
 * counts have no lock, so other threads may read them only after stop() has joined the worker.
 */
#include "board_player.h"

#include "process_stats.h"

#include "link/protocol.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        // A full queue or an interrupted call is no failure: wait up to 50 ms for room, then try
        // the rest again.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p { fd, POLLOUT, 0 };
        ::poll(&p, 1, 50);
    }
    return true;
}

} // namespace

int BoardPlayer::valueOf(int display, qint64 seq)
{
    // Neighbouring numbers give different values even at the wrap: ADC answer 1023 shows 1023,
    // answer 1024 shows 0.
    return int(display < 8 ? seq % 1024 : seq % 256);
}

QString BoardPlayer::textOf(int display, int value)
{
    return display < 8 ? QString::number(value)
                       : QString::fromLatin1(Quorlin::hexByte(quint8(value)));
}

BoardPlayer::BoardPlayer(int masterFd)
    : m_master(masterFd)
{
    m_answers.reserve(1 << 16);
}

BoardPlayer::~BoardPlayer()
{
    stop();
}

bool BoardPlayer::start()
{
    if (m_thread.joinable() || m_master < 0 || ::pipe2(m_stop, O_CLOEXEC) != 0)
        return false;
    m_thread = std::thread([this] { run(); });
    return true;
}

// Joins before closing, since the worker still polls the pipe; the -1 lets a second call, such as
// the destructor's, do nothing.
void BoardPlayer::stop()
{
    if (m_thread.joinable()) {
        const char byte = 0;
        ssize_t ignored = ::write(m_stop[1], &byte, 1);
        (void)ignored;
        m_thread.join();
    }
    for (int &fd : m_stop) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void BoardPlayer::run()
{
    QByteArray pending;
    char buf[4096];
    for (;;) {
        pollfd p[2] = { { m_master, POLLIN, 0 }, { m_stop[0], POLLIN, 0 } };
        if (::poll(p, 2, -1) < 0 && errno != EINTR)
            return;
        if (p[1].revents)
            return;
        if (!(p[0].revents & POLLIN))
            continue;
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            continue;
        pending.append(buf, n);
        qsizetype end;
        while ((end = pending.indexOf('\r')) >= 0) {
            // Trimming drops the LF that a CR LF leaves at the front of the next request; an
            // unfinished request waits in pending.
            answer(pending.left(end).trimmed());
            pending.remove(0, end + 1);
        }
    }
}

void BoardPlayer::answer(QByteArray request)
{
    int display = -1;
    if (request.size() == 7 && request.startsWith("RD_ADC") && request[6] >= '0'
        && request[6] < '8')
        display = displayOfAdc(request[6] - '0');
    else if (request.size() == 8 && request.startsWith("RD_PORT")
        && Quorlin::portIndex(request[7]) >= 0)
        display = displayOfPort(Quorlin::portIndex(request[7]));
    QByteArray reply;
    int value = 0;
    if (display >= 0) {
        const qint64 seq = ++m_count[display];
        value = valueOf(display, seq);
        reply = request + '='
            + (display < 8 ? QByteArray::number(value, 16).toUpper().rightJustified(3, '0')
                           : Quorlin::hexByte(quint8(value)));
    } else if (request.startsWith("RD_DDR")) {
        reply = request + "=00";
    } else if (request.startsWith("WR_")) {
        reply = "OK";
    } else if (!request.isEmpty()) {
        reply = "ERR";
    }
    if (reply.isEmpty() || !writeAll(m_master, reply + '\r'))
        return;
    // Only a written reply is logged, but its number was taken before the write, so a failed write
    // uses up a number.
    if (display >= 0)
        m_answers.push_back({ ProcessStats::now(), display, m_count[display] });
}
