/*
 * Opens, writes and reads a terminal device through plain POSIX calls on a non-blocking
 * descriptor, which the caller owns and closes.
 */
#include "support/terminal_io.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

int openRawTerminal(const QString &path)
{
    // O_NOCTTY keeps the device from becoming the test process's controlling terminal.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    termios tio = {};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

bool writeAll(int fd, QByteArrayView bytes)
{
    return ::write(fd, bytes.data(), size_t(bytes.size())) == bytes.size();
}

QByteArray readUntil(int fd, QByteArrayView until, bool *closed)
{
    QByteArray got;
    // Generous: a busy machine may give the board program little of a processor.
    QDeadlineTimer deadline(30000);
    // The marker is compared with everything gathered, so one split over two reads is still found.
    // An empty marker reads on until close or deadline.
    while (!deadline.hasExpired() && (until.isEmpty() || !got.endsWith(until))) {
        pollfd p = { fd, POLLIN, 0 };
        if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            got.append(buffer, n);
        } else if (n == 0 || errno == EIO || (p.revents & POLLHUP)) {
            // Set on closing and otherwise left untouched, so the caller must initialise it to
            // false.
            if (closed)
                *closed = true;
            break;
        }
    }
    return got;
}
