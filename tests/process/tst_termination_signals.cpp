// SIGINT, SIGTERM and SIGHUP as both programs meet them: caught once and handed to the event
// loop, or left alone when they were ignored at the start (nohup, a job in the background).

#include "process/termination_signals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

namespace {

using Handler = void (*)(int);

Handler handlerOf(int signalNumber)
{
    struct sigaction now = {};
    ::sigaction(signalNumber, nullptr, &now);
    return now.sa_handler;
}

} // namespace

class tst_TerminationSignals : public QObject
{
    Q_OBJECT

private slots:
    void caughtOnceOrLeftIgnored_data();
    void caughtOnceOrLeftIgnored();
};

void tst_TerminationSignals::caughtOnceOrLeftIgnored_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("ignoredBefore");
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("SIGHUP") << int(SIGHUP) << false;
    QTest::newRow("SIGHUP ignored, as under nohup") << int(SIGHUP) << true;
    QTest::newRow("SIGINT ignored, as in a background job") << int(SIGINT) << true;
}

void tst_TerminationSignals::caughtOnceOrLeftIgnored()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, ignoredBefore);
    const Handler start = ignoredBefore ? SIG_IGN : SIG_DFL;
    std::signal(signalNumber, start);
    {
        Quorlin::TerminationSignals watcher;
        QVERIFY(watcher.install());
        QSignalSpy received(&watcher, &Quorlin::TerminationSignals::received);
        if (ignoredBefore) {
            QVERIFY(handlerOf(signalNumber) == SIG_IGN);
            QCOMPARE(::raise(signalNumber), 0);
            QCoreApplication::processEvents();
            QCOMPARE(received.count(), 0);
        } else {
            QVERIFY(handlerOf(signalNumber) != SIG_DFL && handlerOf(signalNumber) != SIG_IGN);
            QCOMPARE(::raise(signalNumber), 0);
            QTRY_COMPARE(received.count(), 1);
            QCOMPARE(received.first().first().toInt(), signalNumber);
            // The same signal again would end the process at once.
            QVERIFY(handlerOf(signalNumber) == SIG_DFL);
        }
    }
    // Gone with the watcher: as before it.
    QVERIFY(handlerOf(signalNumber) == start);
    std::signal(signalNumber, SIG_DFL);
}

QTEST_GUILESS_MAIN(tst_TerminationSignals)
#include "tst_termination_signals.moc"
