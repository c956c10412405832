#include "timer/prec_timer.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Runs the event loop for about ms milliseconds: long enough for an expiry that should not
// come to show itself.
void processEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// The precision timer: the interval rule, one-shot and periodic expiry, and the expiry that
// still follows a disable.
class tst_PrecTimer : public QObject
{
    Q_OBJECT

private slots:
    void intervalRule_data();
    void intervalRule();
    void takenIntervalRestartsRunningTimer();
    void oneShotFiresOnceAndStaysEnabled();
    void enablingTwiceDoesNotRestart();
    void disablingGivesOneStrayExpiry_data();
    void disablingGivesOneStrayExpiry();
    void enablingFromTheStrayExpiryRunsAgain();
    void periodicTicksKeepComing();
};

void tst_PrecTimer::intervalRule_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<bool>("taken");

    QTest::newRow("same as current") << 1000 << false;
    QTest::newRow("zero") << 0 << false;
    QTest::newRow("negative") << -1 << false;
    QTest::newRow("above the longest period") << 1000001 << false;
    QTest::newRow("shortest period") << 1 << true;
    QTest::newRow("longest period") << 1000000 << true;
    QTest::newRow("ordinary") << 100 << true;
}

void tst_PrecTimer::intervalRule()
{
    QFETCH(int, ms);
    QFETCH(bool, taken);
    TPrecTimer timer;
    QCOMPARE(timer.interval(), 1000);
    QCOMPARE(timer.setInterval(ms), taken);
    QCOMPARE(timer.interval(), taken ? ms : 1000);
}

void tst_PrecTimer::takenIntervalRestartsRunningTimer()
{
    TPrecTimer timer;
    QSignalSpy ticks(&timer, &TPrecTimer::timeout);
    QVERIFY(ticks.isValid());
    timer.setPeriodic(false);
    timer.setInterval(100000);
    timer.setEnabled(true);

    // Without the restart the countdown of 100 s would run on.
    QVERIFY(timer.setInterval(20));
    QTRY_COMPARE(ticks.count(), 1);
}

void tst_PrecTimer::oneShotFiresOnceAndStaysEnabled()
{
    TPrecTimer timer;
    QList<bool> enabledAtTick;
    connect(&timer, &TPrecTimer::timeout, this, [&](TPrecTimer *sender, quint32) {
        QCOMPARE(sender, &timer);
        enabledAtTick.append(timer.enabled());
    });
    timer.setPeriodic(false);
    timer.setInterval(20);
    timer.setEnabled(true);

    QTRY_COMPARE(enabledAtTick.size(), 1);
    processEventsFor(200);
    // The lamp handlers rely on the timer still reading enabled after its expiry.
    QCOMPARE(enabledAtTick, QList<bool> { true });
    QVERIFY(timer.enabled());
}

void tst_PrecTimer::enablingTwiceDoesNotRestart()
{
    TPrecTimer timer;
    QSignalSpy ticks(&timer, &TPrecTimer::timeout);
    QVERIFY(ticks.isValid());
    timer.setPeriodic(false);
    timer.setInterval(100);
    timer.setEnabled(true);

    // Enabling again every 10 ms would hold the expiry off for ever if it restarted.
    QTimer hammer;
    hammer.setTimerType(Qt::PreciseTimer);
    connect(&hammer, &QTimer::timeout, &timer, [&timer] { timer.setEnabled(true); });
    hammer.start(10);
    QTRY_COMPARE(ticks.count(), 1);
}

void tst_PrecTimer::disablingGivesOneStrayExpiry_data()
{
    QTest::addColumn<bool>("periodic");
    QTest::newRow("one-shot") << false;
    QTest::newRow("periodic") << true;
}

void tst_PrecTimer::disablingGivesOneStrayExpiry()
{
    QFETCH(bool, periodic);
    TPrecTimer timer;
    QList<bool> enabledAtTick;
    connect(&timer, &TPrecTimer::timeout, this,
        [&](TPrecTimer *, quint32) { enabledAtTick.append(timer.enabled()); });
    timer.setPeriodic(periodic);
    timer.setInterval(30);
    timer.setEnabled(true);
    timer.setEnabled(false);
    timer.setEnabled(false); // the same value: no second countdown

    QTRY_COMPARE(enabledAtTick.size(), 1);
    processEventsFor(200);
    QCOMPARE(enabledAtTick, QList<bool> { false });
}

void tst_PrecTimer::enablingFromTheStrayExpiryRunsAgain()
{
    TPrecTimer timer;
    QList<bool> enabledAtTick;
    connect(&timer, &TPrecTimer::timeout, this, [&](TPrecTimer *, quint32) {
        enabledAtTick.append(timer.enabled());
        if (enabledAtTick.size() == 1)
            timer.setEnabled(true);
    });
    timer.setPeriodic(false);
    timer.setInterval(20);
    timer.setEnabled(true);
    timer.setEnabled(false);

    QTRY_COMPARE(enabledAtTick.size(), 2);
    QCOMPARE(enabledAtTick, (QList<bool> { false, true }));
}

void tst_PrecTimer::periodicTicksKeepComing()
{
    TPrecTimer timer;
    QList<quint32> stamps;
    connect(&timer, &TPrecTimer::timeout, this,
        [&](TPrecTimer *, quint32 time) { stamps.append(time); });
    timer.setPeriodic(true);
    timer.setInterval(10);
    timer.setEnabled(true);

    processEventsFor(500);
    timer.setEnabled(false);
    // About 50 ticks; the bounds only catch a timer that stops or runs wild.
    QVERIFY2(
        stamps.size() >= 10 && stamps.size() <= 100, qPrintable(QString::number(stamps.size())));
    // Millisecond stamps of one clock: never backwards.
    for (qsizetype i = 1; i < stamps.size(); ++i)
        QVERIFY(quint32(stamps[i] - stamps[i - 1]) < 100000);
}

QTEST_GUILESS_MAIN(tst_PrecTimer)
#include "tst_prec_timer.moc"
