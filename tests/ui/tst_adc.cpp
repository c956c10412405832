// The ADC page of the main window against a pseudo-terminal: the round robin of the reads,
// given exact ticks and real ones, and the bars and fields that the answers set.

#include "support/form_fixture.h"
#include "support/in_view.h"
#include "ui/main_pages.h"

#include "controls/combo_list.h"
#include "serial/com_port.h"
#include "timer/prec_timer.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>

using Lines = QList<QByteArray>;

using namespace Quorlin;

namespace {

// Builds the lines a test expects on the wire, without the '\r' that ends each one: { 0, 3 } gives
// "RD_ADC0" and "RD_ADC3". The channel must be a single digit, since it is added to '0' as one
// character. An empty list gives no lines.
Lines reads(const QList<int> &channels)
{
    Lines lines;
    for (const int n : channels)
        lines += QByteArray("RD_ADC") + char('0' + n);
    return lines;
}

} // namespace

// The tests tick in two ways. Some hold the timer and call Timer_ADCTimer() themselves, so the
// index and the line of each tick can be foretold. Others let the timer run, mostly at 25 ms, and
// check the order of the reads, whatever the exact moment of a tick. Each test gets a new form, so
// the index starts at 0.
class tst_Adc : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ticksReadCheckedChannelsInTurn_data();
    void ticksReadCheckedChannelsInTurn();
    void uncheckingChannelInTurn_data();
    void uncheckingChannelInTurn();
    void failedWriteEndsTick();
    void timerReadsInTurnWhilePageShown();
    void otherPageFreezesRoundRobin();
    void portClosedRoundRobinGoesOn();
    void answerSetsItsChannel_data();
    void answerSetsItsChannel();
    void uncheckingResetsOnlyItsChannel();
    void uncheckingByAssistiveToolResetsItsChannel();
    void intervalChoiceTakesEffect();
    void typedIntervalTakesEffectAtOnce_data();
    void typedIntervalTakesEffectAtOnce();

private:
    TForm1 &form() { return m_fx->form(); }
    void showAdcPage();
    void check(const QList<int> &channels);
    void click(int channel);
    // Stops the timer's own ticks, so that only the ticks the test gives count.
    void holdTimer();
    void fillChannels();

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<MessageBoxWatcher> m_boxes;
};

void tst_Adc::init()
{
    // The watcher is made before the form and dropped after it in cleanup(), so it spans the
    // form's whole life, its construction and destruction included.
    m_boxes = std::make_unique<MessageBoxWatcher>();
    m_fx = std::make_unique<FormFixture>();
    if (!m_fx->isValid())
        QSKIP(qPrintable(m_fx->pty().error()));
    QVERIFY(form().activated());
    QCOMPARE(form().ADC_Index, 0);
}

void tst_Adc::cleanup()
{
    m_fx.reset();
    m_boxes.reset();
}

void tst_Adc::showAdcPage()
{
    FormFixture::clickTab(form().PC_Main, AdcPage);
    QCOMPARE(form().PC_Main->currentIndex(), AdcPage);
}

void tst_Adc::click(int channel)
{
    QCheckBox *box = form().CB_A[channel];
    // The box is visible only while its page is, so showAdcPage() has to come first.
    QVERIFY(box->isVisible());
    // Aims near the left edge at half height, where the indicator is: a check box reacts only on
    // its indicator and label, so the middle of a wide box could miss.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// A click toggles, so the channels must be unchecked beforehand; one that is already checked would
// be cleared and fail the check below. A failure here returns from this helper only: the test
// counts as failed, but its caller runs on.
void tst_Adc::check(const QList<int> &channels)
{
    for (const int n : channels) {
        click(n);
        QVERIFY(form().CB_A[n]->isChecked());
    }
}

void tst_Adc::holdTimer()
{
    // A taken interval restarts the countdown, so the timer's next own tick is a full longest
    // period away although it stays enabled. Picking a speed afterwards would undo this.
    form().Timer_ADC->setInterval(TPrecTimer::MaxPeriod);
}

void tst_Adc::ticksReadCheckedChannelsInTurn_data()
{
    QTest::addColumn<QList<int>>("checked");
    // The index after each tick; the lines are the reads of the checked ones among the
    // indices before each tick.
    QTest::addColumn<QList<int>>("indices");
    QTest::addColumn<Lines>("lines");

    // A tick reads the channel at ADC_Index if it is checked, then moves the index to the next
    // checked one, wrapping at the top. Here index 0 is unchecked, so the first tick sends nothing
    // and moves to 3; the other three read 3 and stay there. Four ticks, three lines.
    QTest::newRow("channel 3 only: one silent tick, then 3")
        << QList<int> { 3 } << QList<int> { 3, 3, 3, 3 } << reads({ 3, 3, 3 });
    QTest::newRow("0, 3 and 5 in turn")
        << QList<int> { 0, 3, 5 } << QList<int> { 3, 5, 0, 3, 5 } << reads({ 0, 3, 5, 0, 3 });
    QTest::newRow("2 and 6: one silent tick, then in turn")
        << QList<int> { 2, 6 } << QList<int> { 2, 6, 2, 6 } << reads({ 2, 6, 2 });
    // Checked in the order 7, 0, yet read as 0, 7, 0: the turn follows the channel numbers, not
    // the order of the clicks.
    QTest::newRow("0 and 7 wrap") << QList<int> { 7, 0 } << QList<int> { 7, 0, 7 }
                                  << reads({ 0, 7, 0 });
    QTest::newRow("none: nothing, index stays 0")
        << QList<int> {} << QList<int> { 0, 0, 0 } << reads({});
    QTest::newRow("all eight: 0 to 7, then 0")
        << QList<int> { 0, 1, 2, 3, 4, 5, 6, 7 } << QList<int> { 1, 2, 3, 4, 5, 6, 7, 0, 1 }
        << reads({ 0, 1, 2, 3, 4, 5, 6, 7, 0 });
}

void tst_Adc::ticksReadCheckedChannelsInTurn()
{
    QFETCH(QList<int>, checked);
    QFETCH(QList<int>, indices);
    QFETCH(Lines, lines);

    QVERIFY(m_fx->openPort());
    holdTimer();
    showAdcPage();
    check(checked);
    // Checking boxes must not move the index; the rows count their ticks from 0.
    QCOMPARE(form().ADC_Index, 0);

    QList<int> after;
    for (qsizetype i = 0; i < indices.size(); ++i) {
        form().Timer_ADCTimer();
        after += form().ADC_Index;
    }
    QCOMPARE(after, indices);
    QCOMPARE(m_fx->writtenLines(int(lines.size())), lines);
    // Nothing may be left over: a silent tick that did send a line would show up here.
    QCOMPARE(m_fx->written(), QByteArray());
}

void tst_Adc::uncheckingChannelInTurn_data()
{
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<int>("ticksBefore");
    QTest::addColumn<Lines>("linesBefore");
    // Unchecked when ADC_Index holds it.
    QTest::addColumn<int>("unchecked");
    QTest::addColumn<QList<int>>("indicesAfter");
    QTest::addColumn<Lines>("linesAfter");

    // Of 1, 4 and 6, the first tick is silent and moves to 1, the second reads 1 and moves to 4.
    // With 4 unchecked, the next tick is silent and moves to 6; then 6 and 1 are read.
    QTest::newRow("middle of three: silent, then the next above") << QList<int> { 1, 4,
        6 } << 2 << reads({ 1 }) << 4 << QList<int> { 6, 1, 6 } << reads({ 6, 1 });
    // Three ticks: silent to 2, read 2, read 5, which leaves the index at 7. Once 7 is unchecked
    // nothing checked lies above it, so the silent tick wraps to 2.
    QTest::newRow("highest: silent, then wraps to the lowest")
        << QList<int> { 2, 5, 7 } << 3 << reads({ 2, 5 }) << 7 << QList<int> { 2, 5, 2 }
        << reads({ 2, 5 });
    QTest::newRow("the last checked one: silent ever after, index 0")
        << QList<int> { 3 } << 2 << reads({ 3 }) << 3 << QList<int> { 0, 0, 0 } << reads({});
}

void tst_Adc::uncheckingChannelInTurn()
{
    QFETCH(QList<int>, checked);
    QFETCH(int, ticksBefore);
    QFETCH(Lines, linesBefore);
    QFETCH(int, unchecked);
    QFETCH(QList<int>, indicesAfter);
    QFETCH(Lines, linesAfter);

    QVERIFY(m_fx->openPort());
    holdTimer();
    showAdcPage();
    check(checked);
    for (int i = 0; i < ticksBefore; ++i)
        form().Timer_ADCTimer();
    // Takes the earlier lines off first, so that the comparison after the unchecking sees only
    // what the later ticks sent.
    QCOMPARE(m_fx->writtenLines(int(linesBefore.size())), linesBefore);
    // Guards the row itself: the case is only tested if the channel about to be unchecked is the
    // one whose turn it is.
    QCOMPARE(form().ADC_Index, unchecked);

    click(unchecked);
    QVERIFY(!form().CB_A[unchecked]->isChecked());
    QList<int> after;
    for (qsizetype i = 0; i < indicesAfter.size(); ++i) {
        form().Timer_ADCTimer();
        after += form().ADC_Index;
    }
    QCOMPARE(after, indicesAfter);
    QCOMPARE(m_fx->writtenLines(int(linesAfter.size())), linesAfter);
    QCOMPARE(m_fx->written(), QByteArray());
}

void tst_Adc::failedWriteEndsTick()
{
    QVERIFY(m_fx->openPort());
    holdTimer();
    showAdcPage();
    check({ 2, 5 });
    // Index 0 is unchecked, so this tick only moves to 2 and writes nothing; the next one is the
    // first that has to write.
    form().Timer_ADCTimer();
    QCOMPARE(form().ADC_Index, 2);

    // The port goes away behind the program's back: the lamp is still lit, the write fails.
    form().ComPort->close();
    form().Timer_ADCTimer();
    // A tick that went on after the failed write would have moved to 5. The index stays, so
    // channel 2 keeps its turn, and the user gets a single message.
    QCOMPARE(form().ADC_Index, 2);
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_fx->written(), QByteArray());
}

void tst_Adc::timerReadsInTurnWhilePageShown()
{
    QVERIFY(m_fx->openPort());
    showAdcPage();
    FormFixture::pickEntry(form().CB_ADC_Speed, 0);
    QCOMPARE(form().Timer_ADC->interval(), 25);
    // No turn of the event loop between the clicks: the first tick finds all three checked.
    check({ 1, 4, 6 });
    // Seven lines are two full rounds and the start of a third, so the wrap from 6 to 1 is seen
    // twice. The silent first tick from index 0 leaves no line.
    QCOMPARE(m_fx->writtenLines(7), reads({ 1, 4, 6, 1, 4, 6, 1 }));
    QCOMPARE(m_boxes->count(), 0);
}

void tst_Adc::otherPageFreezesRoundRobin()
{
    QVERIFY(m_fx->openPort());
    showAdcPage();
    FormFixture::pickEntry(form().CB_ADC_Speed, 0);
    check({ 0, 3, 5 });
    QCOMPARE(m_fx->writtenLines(4), reads({ 0, 3, 5, 0 }));

    FormFixture::clickTab(form().PC_Main, 3);
    // After the four reads the index is on a checked channel, so the first tick after coming back
    // has a line to send.
    const int frozen = form().ADC_Index;
    QSignalSpy ticks(form().Timer_ADC, &TPrecTimer::timeout);
    QVERIFY(ticks.isValid());
    // What was written before the page changed may still be on its way.
    const Lines late = Lines(m_fx->written(100).split('\r'));
    for (const QByteArray &line : late)
        QVERIFY2(line.isEmpty() || line.startsWith("RD_ADC"), line.constData());
    // Off its page the timer sleeps: no tick could send anything there.
    PtyFixture::processEventsFor(5 * 25 + 50);
    QCOMPARE(ticks.count(), 0);
    QCOMPARE(m_fx->written(), QByteArray());
    QCOMPARE(form().ADC_Index, frozen);

    // Coming back resumes at the frozen index with the next tick.
    showAdcPage();
    QCOMPARE(m_fx->writtenLines(1), reads({ frozen }));
}

// The port is never opened here, unlike in failedWriteEndsTick(), where it goes away while in use.
// The ticks then step the index without writing and without a message.
void tst_Adc::portClosedRoundRobinGoesOn()
{
    showAdcPage();
    FormFixture::pickEntry(form().CB_ADC_Speed, 0);
    check({ 2, 5, 7 });
    // Connected after the window's own handler, so this sees the index each tick left.
    QList<int> indices;
    const QMetaObject::Connection watch = connect(form().Timer_ADC, &TPrecTimer::timeout, this,
        [this, &indices] { indices += form().ADC_Index; });
    QTRY_VERIFY(indices.size() >= 7);
    // The lambda refers to the local list, while the timer lives on until cleanup(); a tick after
    // this function returns must not reach it.
    disconnect(watch);

    const QList<int> cycle { 2, 5, 7 };
    // The starting point is looked up, not assumed. If the first index is 5, first is 1, and the
    // entry two ticks later is cycle[(1 + 2) % 3], which is 2.
    const qsizetype first = cycle.indexOf(indices.first());
    QVERIFY(first >= 0);
    for (qsizetype i = 0; i < indices.size(); ++i)
        QCOMPARE(indices[i], cycle[(first + i) % cycle.size()]);
    QCOMPARE(m_fx->written(), QByteArray());
    QCOMPARE(m_boxes->count(), 0);
}

// Needs an open port, the ADC page shown and all boxes unchecked.
void tst_Adc::fillChannels()
{
    // Every channel checked and showing a value of its own: 101, 102, ... 108.
    check({ 0, 1, 2, 3, 4, 5, 6, 7 });
    QByteArray answers;
    // The values go out as three hexadecimal digits: channel 0 gets "065", which is 101, and
    // channel 7 gets "06c", which is 108.
    for (int n = 0; n < 8; ++n)
        answers += QByteArray("RD_ADC") + char('0' + n) + "=0" + QByteArray::number(0x65 + n, 16)
            + '\r';
    QVERIFY(m_fx->pty().write(answers));
    // Channel 7 is answered last, so once its value shows, the other seven have been handled too.
    QTRY_COMPARE(textInView(form().V_ADC[7]), QStringLiteral("108"));
}

void tst_Adc::answerSetsItsChannel_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QByteArray>("digits");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("shown");

    // The digits are hexadecimal and the last column is decimal: 3FF is 1023, 200 is 512, 123 is
    // 291. 400 would be 1024, one more than the bar can show.
    QTest::newRow("3FF is a full bar") << 3 << true << QByteArray("3FF") << AdcPage << 1023;
    QTest::newRow("400 is held at 1023") << 1 << true << QByteArray("400") << AdcPage << 1023;
    QTest::newRow("FFF is held at 1023") << 7 << true << QByteArray("FFF") << AdcPage << 1023;
    QTest::newRow("000 is an empty bar") << 0 << true << QByteArray("000") << AdcPage << 0;
    QTest::newRow("200 is 512, channel 5 only") << 5 << true << QByteArray("200") << AdcPage << 512;
    QTest::newRow("lower-case digits") << 2 << true << QByteArray("1ff") << AdcPage << 511;
    QTest::newRow("unchecked channel shows 0") << 4 << false << QByteArray("3FF") << AdcPage << 0;
    QTest::newRow("while COM-Settings is shown") << 6 << true << QByteArray("123") << 0 << 291;
    QTest::newRow("while Debug is shown") << 1 << true << QByteArray("0FF") << 3 << 255;
}

void tst_Adc::answerSetsItsChannel()
{
    QFETCH(int, channel);
    QFETCH(bool, checked);
    QFETCH(QByteArray, digits);
    QFETCH(int, page);
    QFETCH(int, shown);

    QVERIFY(m_fx->openPort());
    showAdcPage();
    fillChannels();
    if (!checked)
        click(channel);
    if (page != AdcPage)
        FormFixture::clickTab(form().PC_Main, page);

    // The answer for a neighbour comes after it: once that shows, the answer has been handled.
    const int next = (channel + 1) % 8;
    // 3FD is 1021, a value no channel has from fillChannels() or from a row, so the wait cannot
    // end on an old reading. For channel 7 the neighbour is 0.
    QVERIFY(m_fx->pty().write(QByteArray("RD_ADC") + char('0' + channel) + '=' + digits + '\r'
        + "RD_ADC" + char('0' + next) + "=3FD\r"));
    QTRY_COMPARE(textInView(form().V_ADC[next]), QStringLiteral("1021"));
    for (int n = 0; n < 8; ++n) {
        // The channel shows the row's value, its neighbour 1021, and the other six still what
        // fillChannels() gave them: an answer must not touch another channel.
        const int expected = n == channel ? shown : (n == next ? 1021 : 0x65 + n);
        QCOMPARE(valueInView(form().PB[n]), expected);
        QCOMPARE(textInView(form().V_ADC[n]), QString::number(expected));
    }
    // The bar spans the converter's counts: 1023 fills it.
    QCOMPARE(form().PB[channel]->minimum(), 0);
    QCOMPARE(form().PB[channel]->maximum(), 1023);
    // An answer for a hidden page is taken in without bringing that page to the front.
    QCOMPARE(form().PC_Main->currentIndex(), page);
}

void tst_Adc::uncheckingResetsOnlyItsChannel()
{
    QVERIFY(m_fx->openPort());
    holdTimer();
    showAdcPage();
    fillChannels();

    click(2);
    for (int n = 0; n < 8; ++n) {
        const int expected = n == 2 ? 0 : 0x65 + n;
        QCOMPARE(valueInView(form().PB[n]), expected);
        QCOMPARE(textInView(form().V_ADC[n]), QString::number(expected));
    }
    // Checking the box again does not bring back the 103 it showed before; it stays at 0 until a
    // new answer comes.
    click(2);
    QVERIFY(form().CB_A[2]->isChecked());
    QCOMPARE(valueInView(form().PB[2]), 0);
    QCOMPARE(textInView(form().V_ADC[2]), QStringLiteral("0"));
    QCOMPARE(textInView(form().V_ADC[3]), QStringLiteral("104"));
}

void tst_Adc::uncheckingByAssistiveToolResetsItsChannel()
{
    QVERIFY(m_fx->openPort());
    holdTimer();
    showAdcPage();
    fillChannels();

    // A screen reader toggles the box through its action, without a click.
    QAccessible::queryAccessibleInterface(form().CB_A[6])
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(!form().CB_A[6]->isChecked());
    QCOMPARE(valueInView(form().PB[6]), 0);
    QCOMPARE(textInView(form().V_ADC[6]), QStringLiteral("0"));
    QCOMPARE(textInView(form().V_ADC[5]), QStringLiteral("106"));
}

void tst_Adc::intervalChoiceTakesEffect()
{
    showAdcPage();
    FormFixture::pickEntry(form().CB_ADC_Speed, 5);
    QCOMPARE(form().Timer_ADC->interval(), 1000);

    // At 1s no tick is due for a while; at 25ms they come at once.
    QSignalSpy ticks(form().Timer_ADC, &TPrecTimer::timeout);
    QVERIFY(ticks.isValid());
    FormFixture::pickEntry(form().CB_ADC_Speed, 0);
    QCOMPARE(form().Timer_ADC->interval(), 25);
    // 600 ms hold about 24 periods of 25 ms but not even one of 1 s, so two ticks prove that the
    // new interval replaced the running countdown.
    PtyFixture::processEventsFor(600);
    QVERIFY2(ticks.count() >= 2, qPrintable(QString::number(ticks.count())));

    FormFixture::pickEntry(form().CB_ADC_Speed, 5);
    QCOMPARE(form().Timer_ADC->interval(), 1000);
    QCOMPARE(form().CB_ADC_Speed->itemIndex(), 5);
}

void tst_Adc::typedIntervalTakesEffectAtOnce_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("interval");
    // The field is completed to the first entry that begins with the typed text, whatever its
    // case, and the interval follows the completed entry. "1" therefore means 100ms although 1s
    // begins with it too.
    QTest::newRow("1 completes to 100ms") << "1"
                                          << "100ms" << 100;
    QTest::newRow("25") << "25"
                        << "25ms" << 25;
    QTest::newRow("2 completes to the first entry beginning with it") << "2"
                                                                      << "25ms" << 25;
    QTest::newRow("1s") << "1s"
                        << "1s" << 1000;
    QTest::newRow("upper case") << "100MS"
                                << "100ms" << 100;
    // With no entry to match, the interval stays at the 50 ms that the test finds at its start.
    QTest::newRow("text of no entry keeps the interval") << "7ms"
                                                         << "7ms" << 50;
}

void tst_Adc::typedIntervalTakesEffectAtOnce()
{
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(int, interval);
    showAdcPage();
    QCOMPARE(form().Timer_ADC->interval(), 50);
    // Still in the field: neither Return nor the focus leaving it has finished the typing.
    FormFixture::typeInto(form().CB_ADC_Speed, typed);
    QVERIFY(form().CB_ADC_Speed->hasFocus());
    QCOMPARE(form().CB_ADC_Speed->currentText(), field);
    QCOMPARE(form().Timer_ADC->interval(), interval);
    // Leaving the field finishes the typing; that must not change the interval a second time.
    form().CB_ADC_Speed->clearFocus();
    QCOMPARE(form().Timer_ADC->interval(), interval);
}

// The form is made of widgets, so this test needs the full application object that QTEST_MAIN sets
// up.
QTEST_MAIN(tst_Adc)
#include "tst_adc.moc"
