/*
 * A forked child writes a repeating pattern of lines to the pseudo-terminal, either as fast as it
 * is taken or at scheduled times, so the writing costs the measured process nothing. start()
 * prepares the pattern and a pipe and forks. The child ends on a whole line if the reader lets it
 * and reports its byte total through the pipe. wait() reads that total and reaps the child; the
 * destructor ends a child nobody waited for.
 */
#include "flood_writer.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

qint64 nowNs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Writes all of data unless the deadline passes first; returns the bytes written.
qint64 writeUntil(int fd, const char *data, qint64 size, qint64 deadlineNs)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n > 0) {
            done += n;
            continue;
        }
        // A full terminal or a signal is no failure: the loop polls for room in slices of at most
        // 50 ms, then looks at the deadline again.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        const qint64 left = deadlineNs - nowNs();
        if (left <= 0)
            break;
        pollfd p { fd, POLLOUT, 0 };
        ::poll(&p, 1, int(qMin<qint64>(left / 1000000 + 1, 50)));
    }
    return done;
}

// The child's whole life: only system calls, no Qt, no allocation. A paced pattern holds
// maxLinesPerWrite() lines more than the cycle, so that every write is one piece.
[[noreturn]] void runChild(int fd, const QByteArray &pattern, qint64 cycleBytes, int lineBytes,
    double seconds, const LinePacing &pacing, qint64 start, int reportFd)
{
    const qint64 end = start + qint64(seconds * 1e9);
    // A reader that has frozen gets a few seconds to finish the last line, then the line
    // is counted as far as it went.
    const qint64 finishBy = end + 5000000000LL;
    const char *data = pattern.constData();
    qint64 total = 0;
    if (pacing.linesPerSecond <= 0) {
        qint64 offset = 0;
        while (nowNs() < end) {
            const qint64 n = writeUntil(fd, data + offset, cycleBytes - offset, end);
            total += n;
            offset = (offset + n) % cycleBytes;
        }
        // With 12-byte lines, a total of 100 leaves 4 bytes of a begun line, so 8 more are
        // written.
        const qint64 partial = total % lineBytes;
        if (partial != 0)
            total += writeUntil(fd, data + offset, lineBytes - partial, finishBy);
    } else {
        qint64 line = 0;
        for (qint64 write = 0;; ++write) {
            const qint64 due = start + pacing.writeDueNs(write);
            if (due >= end)
                break;
            // Gathers all the lines that the schedule gives to this write; a period may have none.
            qint64 lines = 0;
            while (pacing.writeOf(line + lines) <= write)
                ++lines;
            if (lines == 0)
                continue;
            timespec ts { time_t(due / 1000000000), long(due % 1000000000) };
            // Sleeping until an absolute time keeps one late write from delaying those after it.
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) { }
            const qint64 offset = line * lineBytes % cycleBytes;
            total += writeUntil(fd, data + offset, lines * lineBytes, finishBy);
            line += lines;
        }
    }
    // This makes the pipe readable, which is the parent's sign that the writing is over. _exit()
    // then skips the exit handlers inherited from the parent.
    ssize_t ignored = ::write(reportFd, &total, sizeof total);
    (void)ignored;
    ::_exit(0);
}

} // namespace

FloodWriter::FloodWriter(int masterFd, QByteArray pattern, int lineBytes)
    : m_master(masterFd)
    , m_pattern(std::move(pattern))
    , m_lineBytes(lineBytes)
{
}

FloodWriter::~FloodWriter()
{
    if (m_child > 0) {
        ::kill(m_child, SIGTERM);
        ::waitpid(m_child, nullptr, 0);
    }
    for (int fd : m_done) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool FloodWriter::start(double seconds, double linesPerSecond, double chunkSeconds)
{
    // One child at a time, and only whole lines, as the child's offsets count in lines.
    if (m_child > 0 || m_master < 0 || m_pattern.isEmpty() || m_pattern.size() % m_lineBytes != 0)
        return false;
    m_pacing = LinePacing { linesPerSecond, chunkSeconds };
    QByteArray pattern = m_pattern;
    if (linesPerSecond > 0) {
        const qint64 extra = qint64(m_pacing.maxLinesPerWrite()) * m_lineBytes;
        while (pattern.size() < m_pattern.size() + extra)
            pattern.append(m_pattern);
        pattern.truncate(m_pattern.size() + extra);
    }
    if (::pipe2(m_done, O_CLOEXEC) != 0)
        return false;
    // Taken before the fork, so that parent and child reckon the schedule from the same instant.
    m_startNs = nowNs();
    m_child = ::fork();
    if (m_child < 0)
        return false;
    if (m_child == 0) {
        runChild(m_master, pattern, m_pattern.size(), m_lineBytes, seconds, m_pacing, m_startNs,
            m_done[1]);
    }
    ::close(m_done[1]);
    // With the parent's write end closed, a child that dies without reporting gives end of file,
    // and wait() need not sit out its timeout.
    m_done[1] = -1;
    return true;
}

qint64 FloodWriter::wait(int timeoutMs)
{
    if (m_child <= 0)
        return -1;
    pollfd p { m_done[0], POLLIN, 0 };
    qint64 total = -1;
    if (::poll(&p, 1, timeoutMs) > 0 && ::read(m_done[0], &total, sizeof total) != sizeof total)
        total = -1;
    // Without a total the child may still be running, and waitpid() would block on it.
    if (total < 0)
        ::kill(m_child, SIGTERM);
    ::waitpid(m_child, nullptr, 0);
    m_child = -1;
    return total;
}
