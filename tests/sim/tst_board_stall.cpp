#include "support/board_process.h"
#include "support/terminal_io.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

class tst_BoardStall : public QObject
{
    Q_OBJECT
private slots:
    void stallHoldsRequestsUntilItEnds();
    void stoppedBoardPassesOverTheWindowsGoneBy();
};

void tst_BoardStall::stallHoldsRequestsUntilItEnds()
{
    BoardProcess board;
    // Half a second of service, then a stall of a second and a half, and so on.
    QVERIFY2(board.start({ QStringLiteral("--stall-for"), QStringLiteral("1.5"),
                 QStringLiteral("--stall-every"), QStringLiteral("2"), QStringLiteral("--log") }),
        board.firstLine().constData());
    const int fd = openRawTerminal(board.linkPath(1));
    QVERIFY2(fd >= 0, std::strerror(errno));

    const QByteArray begun = board.waitForLine(" - stall: ");
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]+\\.[0-9]{3} - stall: reading stops for "
                                               "1\\.500 s$"))
                 .match(QString::fromLatin1(begun))
                 .hasMatch(),
        begun.constData());
    // Line feeds, which the board drops, pile up ahead of the requests, so the answers come
    // only when the board has read all that waits. The later answers depend on the earlier
    // requests, so they also show the order.
    QVERIFY(writeAll(fd, QByteArray(4096, '\n') + "WR_DDRC=0F\rRD_DDRC\rRD_PORTD\r"));

    QCOMPARE(readUntil(fd, "RD_PORTD=FF\r"), QByteArray("OK\rRD_DDRC=0F\rRD_PORTD=FF\r"));
    QVERIFY(!board.waitForLine("> RD_PORTD=FF").isEmpty());
    // Nothing was received before the stall was over, and once it was, all of it.
    const QByteArray log = board.output();
    const qsizetype start = log.indexOf(begun);
    const qsizetype end = log.indexOf(" - stall over: reading again", start);
    QVERIFY2(end > start, log.constData());
    QVERIFY2(!log.mid(start, end - start).contains(" < "), log.constData());
    const qsizetype received = log.indexOf(" < WR_DDRC=0F", end);
    QVERIFY2(received > end, log.constData());
    QVERIFY2(log.indexOf(" < RD_PORTD", received) > received, log.constData());

    // The next window stalls again, and the board still ends when told to.
    QVERIFY(!board.waitForLine(" - stall: ").isEmpty());
    ::close(fd);
    QVERIFY(board.terminate());
    QVERIFY(!QFileInfo(board.linkPath(1)).isSymLink());
}

void tst_BoardStall::stoppedBoardPassesOverTheWindowsGoneBy()
{
    BoardProcess board;
    QVERIFY2(board.start({ QStringLiteral("--stall-for"), QStringLiteral("0.2"),
                 QStringLiteral("--stall-every"), QStringLiteral("0.5"), QStringLiteral("--log") }),
        board.firstLine().constData());
    QVERIFY(!board.waitForLine(" - stall over: ").isEmpty());
    // Stopped for some six windows, as a stalled machine or a debugger stops it.
    const pid_t pid = pid_t(board.process().processId());
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    QThread::msleep(3000);
    QCOMPARE(::kill(pid, SIGCONT), 0);
    for (int stall = 0; stall < 3; ++stall)
        QVERIFY(!board.waitForLine(" - stall over: ").isEmpty());

    // Each stall logged is one the board served, a window apart from the one before; the
    // windows that passed while it was stopped do not follow as stalls of no length.
    const QByteArray log = board.output();
    QList<QByteArray> begun;
    for (const QByteArray &line : log.split('\n')) {
        if (line.contains(" - stall: "))
            begun.append(line.trimmed().split(' ').first());
    }
    QVERIFY2(begun.size() >= 3, log.constData());
    for (qsizetype i = 1; i < begun.size(); ++i)
        QVERIFY2(begun[i] != begun[i - 1], log.constData());
    QVERIFY(board.terminate());
}

QTEST_GUILESS_MAIN(tst_BoardStall)
#include "tst_board_stall.moc"
