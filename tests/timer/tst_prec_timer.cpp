#include "timer/prec_timer.h"

#include "link/frame_clock.h"

#include <QElapsedTimer>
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

// Now, in milliseconds of the clock the timer's time stamps are taken from.
qint64 clockNow()
{
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

// Keeps the thread busy for ms milliseconds without handling a single event, as a long
// handler or a blocked window does. Returns the clock's time at its end.
qint64 busyWait(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) { }
    return clockNow();
}

// What a timer handed out: the time stamp of each tick, the clock's time when it was handled,
// and how many events posted from an earlier tick's handler had been handled when it came.
struct TickLog
{
    QList<quint32> stamps;
    QList<qint64> handled;
    QList<int> eventsSeen;
    int events = 0;

    void watch(TPrecTimer &timer, QObject *context)
    {
        QObject::connect(
            &timer, &TPrecTimer::timeout, context, [this, context](TPrecTimer *, quint32 time) {
                stamps.append(time);
                handled.append(clockNow());
                eventsSeen.append(events);
                QMetaObject::invokeMethod(
                    context, [this] { ++events; }, Qt::QueuedConnection);
            });
    }
    // The ticks that fell due at or before the given time.
    qsizetype dueBy(qint64 time) const
    {
        return std::count_if(stamps.cbegin(), stamps.cend(),
            [time](quint32 stamp) { return qint32(quint32(time) - stamp) >= 0; });
    }
};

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
    void ticksDueDuringAStallFollowOneByOne_data();
    void ticksDueDuringAStallFollowOneByOne();
    void aLongStallIsMadeUpForOneSecondAtMost();
    void oneShotNeverRepeatsAfterAStall();
    void restartFromTheHandlerDropsWhatWasDue();
    void timerNotNeededSleepsAndWakesOnItsGrid();
    void earlyExpiryOnlyWithinTheResolution_data();
    void earlyExpiryOnlyWithinTheResolution();
    void earlyExpiryComesAfterTheFrameOfItsPass();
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

void tst_PrecTimer::ticksDueDuringAStallFollowOneByOne_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<int>("due");
    QTest::newRow("260 ms stall at 25 ms") << 25 << 260 << 10;
    QTest::newRow("a stall shorter than a period") << 100 << 130 << 1;
    QTest::newRow("stall of exactly a second at 50 ms") << 50 << 1010 << 20;
}

void tst_PrecTimer::ticksDueDuringAStallFollowOneByOne()
{
    QFETCH(int, interval);
    QFETCH(int, stallMs);
    QFETCH(int, due);
    TPrecTimer timer;
    TickLog log;
    log.watch(timer, this);
    timer.setPeriodic(true);
    timer.setInterval(interval);
    const qint64 beforeStart = clockNow();
    timer.setEnabled(true);
    const qint64 afterStart = clockNow();

    const qint64 stallEnd = busyWait(stallMs);
    QTRY_VERIFY(!log.stamps.isEmpty() && qint32(log.stamps.last() - quint32(stallEnd)) > 0);
    timer.setEnabled(false);

    // The thread is held from the start of the grid until the first tick is handled: for the
    // stall, and on a busy machine for as long again as it waits for a processor. What fell
    // due in that time is made up for, a second's worth at most.
    const qint64 firstHandled = log.handled.first();
    const qint64 kept = qMax(1, TPrecTimer::CatchUpMs / interval);
    const qint64 fewest = qMin((firstHandled - afterStart) / interval, kept);
    const qint64 most = qMin((firstHandled - beforeStart) / interval, kept);
    QVERIFY2(most + 1 >= due, qPrintable(QString::number(most)));
    const qsizetype made = log.dueBy(firstHandled);
    QVERIFY2(made >= fewest - 1 && made <= most + 1,
        qPrintable(QStringLiteral("%1 of %2 to %3").arg(made).arg(fewest).arg(most)));
    // On their grid: one period apart, none merged, none skipped.
    for (qsizetype i = 1; i < log.stamps.size(); ++i)
        QCOMPARE(log.stamps[i] - log.stamps[i - 1], quint32(interval));
    // Each one from the event loop: the events posted by the ticks before it have had their
    // turn (a burst inside one handler would see none of them).
    for (qsizetype i = 2; i < made; ++i)
        QVERIFY2(log.eventsSeen[i] >= i - 1, qPrintable(QString::number(log.eventsSeen[i])));
}

void tst_PrecTimer::aLongStallIsMadeUpForOneSecondAtMost()
{
    TPrecTimer timer;
    TickLog log;
    log.watch(timer, this);
    timer.setPeriodic(true);
    timer.setInterval(25);
    timer.setEnabled(true);

    const qint64 stallEnd = busyWait(5000);
    QTRY_VERIFY(!log.stamps.isEmpty() && qint32(log.stamps.last() - quint32(stallEnd)) > 0);
    timer.setEnabled(false);

    // A second's worth is 40 ticks. The stamps and the stall's end are whole milliseconds:
    // a tick that falls due just after the end, in the millisecond in which the stall ended,
    // is not made up for but comes at its time, and still counts as due by the end. Where the
    // end falls on the grid depends on how long the thread waited for a processor around the
    // stall, so on a busy machine that 41st tick shows now and then.
    const qsizetype made = log.dueBy(stallEnd);
    QVERIFY2(made >= 2 && made <= 41, qPrintable(QString::number(made)));
    // The ones made up for are the latest of the stall, still on the grid.
    QVERIFY(qint32(quint32(stallEnd) - log.stamps.first()) <= TPrecTimer::CatchUpMs);
    for (qsizetype i = 1; i < log.stamps.size(); ++i)
        QCOMPARE(log.stamps[i] - log.stamps[i - 1], quint32(25));
}

void tst_PrecTimer::oneShotNeverRepeatsAfterAStall()
{
    TPrecTimer timer;
    TickLog log;
    log.watch(timer, this);
    timer.setPeriodic(false);
    timer.setInterval(20);
    timer.setEnabled(true);

    busyWait(300);
    QTRY_COMPARE(log.stamps.size(), 1);
    processEventsFor(200);
    QCOMPARE(log.stamps.size(), 1);
    QVERIFY(timer.enabled());
}

void tst_PrecTimer::restartFromTheHandlerDropsWhatWasDue()
{
    TPrecTimer timer;
    int ticks = 0;
    connect(&timer, &TPrecTimer::timeout, this, [&](TPrecTimer *, quint32) {
        // The first tick after the stall takes a new interval: the period starts again from
        // there, and what else was due is no longer owed.
        if (++ticks == 1)
            timer.setInterval(100000);
    });
    timer.setPeriodic(true);
    timer.setInterval(20);
    timer.setEnabled(true);

    busyWait(300);
    QTRY_COMPARE(ticks, 1);
    processEventsFor(200);
    QCOMPARE(ticks, 1);
}

void tst_PrecTimer::timerNotNeededSleepsAndWakesOnItsGrid()
{
    TPrecTimer timer;
    TickLog log;
    log.watch(timer, this);
    timer.setPeriodic(true);
    timer.setInterval(20);
    timer.setEnabled(true);
    QTRY_VERIFY(log.stamps.size() >= 2);
    const quint32 gridPoint = log.stamps.last();

    timer.setNeeded(false);
    const qsizetype before = log.stamps.size();
    processEventsFor(200);
    // Asleep: no tick, and none of the time asleep is made up for afterwards.
    QCOMPARE(log.stamps.size(), before);
    QVERIFY(timer.enabled());
    // Woken between the two readings of the clock, which a busy machine may hold far apart.
    // The first tick falls due after it; in whole milliseconds of the clock, which both the
    // stamp and the readings are cut down to, that may be the millisecond of the wake.
    const qint64 beforeWaking = clockNow();
    timer.setNeeded(true);
    const qint64 afterWaking = clockNow();
    QTRY_VERIFY(log.stamps.size() > before);
    QVERIFY(qint32(log.stamps[before] - quint32(beforeWaking)) >= 0);
    QVERIFY(qint32(log.stamps[before] - quint32(afterWaking)) <= 20);
    // Still on the grid it had before it slept.
    QCOMPARE((log.stamps[before] - gridPoint) % 20, quint32(0));

    // A new interval while asleep starts a grid of its own when the timer is needed again.
    timer.setNeeded(false);
    QVERIFY(timer.setInterval(30));
    const qsizetype asleep = log.stamps.size();
    processEventsFor(100);
    QCOMPARE(log.stamps.size(), asleep);
    timer.setNeeded(true);
    QTRY_VERIFY(log.stamps.size() >= asleep + 2);
    QCOMPARE(log.stamps[asleep + 1] - log.stamps[asleep], quint32(30));
    timer.setEnabled(false);
}

void tst_PrecTimer::earlyExpiryOnlyWithinTheResolution_data()
{
    QTest::addColumn<bool>("periodic");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<bool>("early");
    // A countdown of 600 ms; the event loop runs again and is about to sleep 450 ms before
    // it falls due, which leaves a busy machine room to be late.
    QTest::newRow("one-shot due within its resolution") << false << 500 << true;
    QTest::newRow("one-shot due later than its resolution") << false << 100 << false;
    QTest::newRow("periodic: the grid holds") << true << 500 << false;
}

void tst_PrecTimer::earlyExpiryOnlyWithinTheResolution()
{
    QFETCH(bool, periodic);
    QFETCH(int, resolution);
    QFETCH(bool, early);
    constexpr int Interval = 600;
    TPrecTimer timer;
    timer.setPeriodic(periodic);
    timer.setInterval(Interval);
    timer.setResolution(resolution);
    // One clock started before the countdown, one after it: the first reads at least the
    // countdown's time, the second at most.
    QElapsedTimer sinceBefore;
    sinceBefore.start();
    timer.setEnabled(true);
    QElapsedTimer sinceAfter;
    sinceAfter.start();
    busyWait(Interval / 4);

    qint64 atMost = -1;
    qint64 atLeastNs = -1;
    QEventLoop loop;
    connect(&timer, &TPrecTimer::timeout, &loop, [&] {
        atMost = sinceBefore.elapsed();
        atLeastNs = sinceAfter.nsecsElapsed();
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    timer.setEnabled(false);
    QVERIFY(atMost >= 0);
    if (early)
        QVERIFY2(atMost < Interval, qPrintable(QString::number(atMost)));
    else
        QVERIFY2(atLeastNs >= (Interval - 1) * 1000000LL, qPrintable(QString::number(atLeastNs)));
}

void tst_PrecTimer::earlyExpiryComesAfterTheFrameOfItsPass()
{
    // As a lamp's switch-off that falls due just after the polling tick that asked for a
    // frame: the frame comes first and shows what the tick left; the switch-off is shown by
    // the next frame. The timer is made before the frame clock is: what counts is when its
    // countdown starts.
    TPrecTimer timer;
    FrameClock *clock = FrameClock::instance();
    QStringList order;
    connect(clock, &FrameClock::paint, &timer, [&] { order << QStringLiteral("frame"); });
    clock->request();
    QTRY_COMPARE(order.size(), 1);

    timer.setPeriodic(false);
    timer.setInterval(40);
    timer.setResolution(30);
    QEventLoop loop;
    connect(&timer, &TPrecTimer::timeout, &loop, [&] {
        order << QStringLiteral("expiry");
        loop.quit();
    });
    timer.setEnabled(true);
    // Past the shortest time between frames, and within the timer's resolution of its expiry:
    // the loop about to sleep starts both.
    busyWait(Quorlin::MinFrameMs + 5);
    clock->request();
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(order, QStringList({ "frame", "frame", "expiry" }));
}

QTEST_GUILESS_MAIN(tst_PrecTimer)
#include "tst_prec_timer.moc"
