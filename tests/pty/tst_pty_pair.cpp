/*
 * Exercises PtyPair on the system's real pseudo-terminals: line settings, bytes in both
 * directions, and what one end sees once the other is closed. Each test opens a pair of its own
 * and is skipped, with the pair's error text, if that first open fails. The checks work on the raw
 * descriptors, so they compare the results and errno values of the system calls themselves.
 * readSome() does the waiting, since the master does not block.
 */
#include "pty/pty_pair.h"

#include <QFile>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads what arrives within a short wait for `n` bytes; fewer on time-out.
QByteArray readSome(int fd, qsizetype n)
{
    QByteArray got;
    // A silent descriptor costs 100 rounds of 50 ms, so the wait ends after about 5 s.
    for (int round = 0; round < 100 && got.size() < n; ++round) {
        pollfd p = { fd, POLLIN, 0 };
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char buffer[256];
        // Takes up to 256 bytes whatever n is, so surplus bytes that came along make the caller's
        // comparison fail.
        const ssize_t k = ::read(fd, buffer, sizeof buffer);
        // A hang-up also wakes poll(); the read then brings no data, and waiting on would be
        // pointless.
        if (k <= 0)
            break;
        got.append(buffer, k);
    }
    return got;
}

} // namespace

class tst_PtyPair : public QObject
{
    Q_OBJECT
private slots:
    void rawSlaveAtSpeed_data();
    void rawSlaveAtSpeed();
    void bytesPassUnchanged_data();
    void bytesPassUnchanged();
    void masterReadsNoErrorWhileTheDeviceIsClosed();
    void closeMasterKeepsTheSlave();
    void reopenGivesANewPair();
};

void tst_PtyPair::rawSlaveAtSpeed_data()
{
    QTest::addColumn<speed_t>("speed");

    QTest::newRow("9600") << speed_t(B9600);
    QTest::newRow("38400, a new terminal's own") << speed_t(B38400);
    QTest::newRow("115200") << speed_t(B115200);
}

void tst_PtyPair::rawSlaveAtSpeed()
{
    QFETCH(speed_t, speed);

    PtyPair pty;
    if (!pty.open(speed))
        QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + pty.errorString()));
    QVERIFY(pty.slavePath().startsWith(QStringLiteral("/dev/pts/")));

    // Read back through a descriptor of its own, as the program would see the device.
    const int fd = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY);
    QVERIFY2(fd >= 0, std::strerror(errno));
    termios tio {};
    QCOMPARE(::tcgetattr(fd, &tio), 0);
    ::close(fd);
    QCOMPARE(cfgetospeed(&tio), speed);
    QCOMPARE(cfgetispeed(&tio), speed);
    // ICANON would hold input back until a line ends, ECHO would send it back to the writer, and
    // ISIG would turn 0x03 into a signal.
    QCOMPARE(tio.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
    QCOMPARE(tio.c_oflag & OPOST, tcflag_t(0));
    // ICRNL would turn CR into LF, and IXON would act on 0x11 and 0x13 instead of passing them on.
    QCOMPARE(tio.c_iflag & (ICRNL | IXON), tcflag_t(0));
    QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));

    QVERIFY((::fcntl(pty.master(), F_GETFL) & O_NONBLOCK) != 0);
    QVERIFY((::fcntl(pty.master(), F_GETFD) & FD_CLOEXEC) != 0);
    QVERIFY((::fcntl(pty.slave(), F_GETFD) & FD_CLOEXEC) != 0);
    char byte = 0;
    const ssize_t n = ::read(pty.master(), &byte, 1);
    // Saved at once, because the comparisons that follow may change errno.
    const int error = errno;
    QCOMPARE(n, ssize_t(-1));
    QCOMPARE(error, EAGAIN);
}

void tst_PtyPair::bytesPassUnchanged_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("line ends") << QByteArray("OK\r\nRD_DDRA=00\r");
    QTest::newRow("control characters") << QByteArray("\x03\x04\x11\x13\x1a\x7f", 6);
    // The explicit length is needed: without it the array would end at the leading NUL and be
    // empty.
    QTest::newRow("NUL and high bytes") << QByteArray("\0\x80\xff", 3);
}

void tst_PtyPair::bytesPassUnchanged()
{
    QFETCH(QByteArray, bytes);

    PtyPair pty;
    if (!pty.open(B115200))
        QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + pty.errorString()));
    QCOMPARE(::write(pty.slave(), bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    QCOMPARE(readSome(pty.master(), bytes.size()), bytes);
    QCOMPARE(::write(pty.master(), bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    QCOMPARE(readSome(pty.slave(), bytes.size()), bytes);
    // Nothing echoed back to the writer either: an echo would come before this marker.
    QCOMPARE(::write(pty.slave(), "#", 1), ssize_t(1));
    QCOMPARE(readSome(pty.master(), 1), QByteArray("#"));
}

void tst_PtyPair::masterReadsNoErrorWhileTheDeviceIsClosed()
{
    PtyPair pty;
    if (!pty.open(B115200))
        QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + pty.errorString()));
    const int fd = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY);
    QVERIFY2(fd >= 0, std::strerror(errno));
    QCOMPARE(::write(fd, "A", 1), ssize_t(1));
    ::close(fd);
    // The pair still holds its own slave descriptor, so closing fd was not the last close. With no
    // slave open at all, Linux would fail the next read with EIO instead of EAGAIN.
    QCOMPARE(readSome(pty.master(), 1), QByteArray("A"));
    char byte = 0;
    const ssize_t n = ::read(pty.master(), &byte, 1);
    const int error = errno;
    QCOMPARE(n, ssize_t(-1));
    QCOMPARE(error, EAGAIN);
}

void tst_PtyPair::closeMasterKeepsTheSlave()
{
    PtyPair pty;
    if (!pty.open(B115200))
        QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + pty.errorString()));
    const int slave = pty.slave();
    pty.closeMaster();
    QCOMPARE(pty.master(), -1);
    QCOMPARE(pty.slave(), slave);
    // The far end is gone: the slave sees a hang-up.
    pollfd p = { slave, POLLIN, 0 };
    QCOMPARE(::poll(&p, 1, 1000), 1);
    // POLLHUP is reported although only POLLIN was asked for.
    QVERIFY(p.revents & POLLHUP);
    pty.close();
    QCOMPARE(pty.slave(), -1);
    // The number was noted before close(), as slave() now gives -1; F_GETFD fails on it only if
    // the descriptor was really closed.
    QCOMPARE(::fcntl(slave, F_GETFD), -1);
}

void tst_PtyPair::reopenGivesANewPair()
{
    PtyPair pty;
    if (!pty.open(B115200))
        QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + pty.errorString()));
    const int oldMaster = pty.master();
    // Held while the new pair opens, so the new one cannot get the old one's number.
    const int held = ::dup(oldMaster);
    QVERIFY(held >= 0);
    const QString oldPath = pty.slavePath();
    // Opened again without a close() in between, so open() itself has to let go of the old pair.
    QVERIFY(pty.open(B115200));
    // The held duplicate keeps the old terminal alive, so its path cannot be handed out again.
    QVERIFY(pty.slavePath() != oldPath);
    QVERIFY(pty.master() >= 0 && pty.slave() >= 0);
    QCOMPARE(::write(pty.slave(), "B", 1), ssize_t(1));
    QCOMPARE(readSome(pty.master(), 1), QByteArray("B"));
    // The old slave was closed: its master sees the hang-up.
    char byte = 0;
    const ssize_t n = ::read(held, &byte, 1);
    const int error = errno;
    QCOMPARE(n, ssize_t(-1));
    // The duplicate shares the non-blocking mode, so a slave still open would give EAGAIN here.
    QCOMPARE(error, EIO);
    ::close(held);
}

QTEST_GUILESS_MAIN(tst_PtyPair)
#include "tst_pty_pair.moc"
