// The Digital-IO page of the main window against a pseudo-terminal: box clicks and the
// write lines they send, register answers and the rows they set, and the reads sent by page
// changes, by "NOW" and by the cyclic timer.

#include "support/form_fixture.h"
#include "support/in_view.h"

#include "controls/box_line.h"
#include "controls/combo_list.h"
#include "timer/prec_timer.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>

using Lines = QList<QByteArray>;

namespace {

// The row is a single widget with several boxes, so the click is aimed at the centre of one box,
// in the row's own coordinates.
void clickBox(TBoxLine *row, int box)
{
    QTest::mouseClick(row, Qt::LeftButton, {}, row->boxRect(box).center());
}

// Writes a byte as the fields show it, with two upper-case digits: 15 becomes "0F". The conversion
// gives small letters, hence toUpper().
QString hex(int value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// Each data row gets its own window and terminal. The helpers contain checks of their own; a
// failed one ends just the helper, so the test is marked as failed but its later steps still run.
class tst_DigitalIo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clickTogglesBoxAndWritesRow_data();
    void clickTogglesBoxAndWritesRow();
    void answerSetsOnlyItsRow_data();
    void answerSetsOnlyItsRow();
    void tabClicksReadPortInView_data();
    void tabClicksReadPortInView();
    void activationSendsNothing();
    void cyclicReadsFollowPageAndStart();
    void startToggledByAssistiveToolSwitchesNow();
    void portClosedReadsSendNothing();
    void intervalFollowsListEntry_data();
    void intervalFollowsListEntry();
    void choosingIntervalInForceKeepsTimer();

private:
    // Valid between init() and cleanup() only, as it reaches through m_fx.
    TForm1 &form() { return m_fx->form(); }
    // Clicks the tab of PC_Main or PC_Dig_IO that carries this caption.
    void clickTab(const QString &caption);
    void compareLines(const Lines &expected);
    // Waits out the given time, since silence cannot be seen at once; 0 looks just at what is
    // already there.
    void compareNothingWritten(int windowMs = 200);

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<MessageBoxWatcher> m_boxes;
};

// The box watcher comes first, so that a box raised while the window is being built is caught too.
// Without a usable terminal the test is skipped, not failed.
void tst_DigitalIo::init()
{
    m_boxes = std::make_unique<MessageBoxWatcher>();
    m_fx = std::make_unique<FormFixture>();
    if (!m_fx->isValid())
        QSKIP(qPrintable(m_fx->pty().error()));
    QVERIFY(form().activated());
}

// The reverse of init(): the watcher outlives the window and can still deal with a box that its
// closing raises.
void tst_DigitalIo::cleanup()
{
    m_fx.reset();
    m_boxes.reset();
}

// Looks through the main pages first, then the port tabs, and clicks the first caption that
// matches.
void tst_DigitalIo::clickTab(const QString &caption)
{
    for (QTabWidget *tabs : { form().PC_Main, form().PC_Dig_IO }) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == caption) {
                // Port tabs can be clicked only while their page is in view, so callers have to go
                // to "Digital-IO" first.
                QVERIFY2(tabs->isVisible(), qPrintable(caption));
                FormFixture::clickTab(tabs, i);
                QCOMPARE(tabs->currentIndex(), i);
                return;
            }
        }
    }
    // Reached only when no caption matched, so a mistyped one fails here and is not passed over.
    QFAIL(qPrintable(QStringLiteral("no tab \"%1\"").arg(caption)));
}

// Asks for as many lines as are expected and would not notice more. Where surplus lines matter,
// callers add compareNothingWritten().
void tst_DigitalIo::compareLines(const Lines &expected)
{
    QCOMPARE(m_fx->writtenLines(int(expected.size())), expected);
}

// Compares raw bytes, so even part of a line without its CR counts as written.
void tst_DigitalIo::compareNothingWritten(int windowMs)
{
    QCOMPARE(m_fx->written(windowMs), QByteArray());
}

// "before" is the row's byte ahead of the clicks, "field" the text after the last one, and "lines"
// holds one write for each click, or none with the port closed.
void tst_DigitalIo::clickTogglesBoxAndWritesRow_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("ddr");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("before");
    QTest::addColumn<QList<int>>("boxes");
    QTest::addColumn<QString>("field");
    QTest::addColumn<Lines>("lines");

    QTest::newRow("IO_A box 0 from the start state")
        << true << false << 0 << 0x00 << QList<int> { 0 } << "01" << Lines { "WR_PORTA=01" };
    // Box n stands for bit n: box 7 adds 80 hex to 0F, which gives 8F.
    QTest::newRow("box 7 of a row at 0F")
        << true << false << 0 << 0x0F << QList<int> { 7 } << "8F" << Lines { "WR_PORTA=8F" };
    QTest::newRow("second click on the box restores the byte")
        << true << false << 0 << 0x0F << QList<int> { 7, 7 } << "0F"
        << Lines { "WR_PORTA=8F", "WR_PORTA=0F" };
    QTest::newRow("DDR_B box 3") << true << true << 1 << 0x00 << QList<int> { 3 } << "08"
                                 << Lines { "WR_DDRB=08" };
    QTest::newRow("DDR row clears a bit")
        << true << true << 0 << 0xFF << QList<int> { 0 } << "FE" << Lines { "WR_DDRA=FE" };
    // Index 10 is L because the letters leave out I: H is 7, J is 8, K is 9.
    QTest::newRow("IO_L, the last port")
        << true << false << 10 << 0x00 << QList<int> { 4 } << "10" << Lines { "WR_PORTL=10" };
    // From 01, box 7 gives 81 and box 1 then gives 83. Each click sends the whole byte as it
    // stands by then.
    QTest::newRow("DDR_J, the port after H") << true << true << 8 << 0x01 << QList<int> { 7, 1 }
                                             << "83" << Lines { "WR_DDRJ=81", "WR_DDRJ=83" };
    QTest::newRow("port closed: IO_A")
        << false << false << 0 << 0x00 << QList<int> { 0 } << "01" << Lines {};
    // 0F becomes 8F and then 8E. The row and its field follow the clicks even though nothing can
    // be sent.
    QTest::newRow("port closed: DDR_K twice")
        << false << true << 9 << 0x0F << QList<int> { 7, 0 } << "8E" << Lines {};
}

// Sets the row from code, clicks its boxes, then compares the field, the boxes and the lines sent,
// and checks that the port's other row stayed at 00.
void tst_DigitalIo::clickTogglesBoxAndWritesRow()
{
    QFETCH(bool, open);
    QFETCH(bool, ddr);
    QFETCH(int, port);
    QFETCH(int, before);
    QFETCH(QList<int>, boxes);
    QFETCH(QString, field);
    QFETCH(Lines, lines);

    if (open)
        QVERIFY(m_fx->openPort());
    clickTab(QStringLiteral("Digital-IO"));
    // Port A is in view from the start and needs no click. Each page change sends two reads, so
    // two lines are taken off below for port A and four for any other port.
    if (port != 0)
        clickTab(QString(QLatin1Char(Quorlin::portLetter(port))));
    // The page changes read the registers; what matters here comes after.
    if (open)
        m_fx->writtenLines(port != 0 ? 4 : 2);

    TBoxLine *row = (ddr ? form().DDR : form().IO)[port];
    TBoxLine *other = (ddr ? form().IO : form().DDR)[port];
    QLineEdit *rowField = (ddr ? form().V_DDR : form().V_IO)[port];
    QVERIFY(row->isVisible());
    // Setting the byte from code sends nothing; a write from it would turn up in front of the
    // expected lines.
    TForm1::setBoxValue(row, quint8(before));

    for (const int box : std::as_const(boxes))
        clickBox(row, box);

    QCOMPARE(textInView(rowField), field);
    QCOMPARE(hex(TForm1::getBoxValue(row)), field);
    // The two rows of a port share a page, so a click that reached the wrong one would show here.
    QCOMPARE(int(TForm1::getBoxValue(other)), 0);
    QCOMPARE((ddr ? form().V_IO : form().V_DDR)[port]->text(), QStringLiteral("00"));
    compareLines(lines);
    compareNothingWritten();
    QCOMPARE(m_boxes->count(), 0);
}

// "tab" is the port in view and "port" the one the answer is for; they differ in some rows, as an
// answer has to reach its row whether in view or not.
void tst_DigitalIo::answerSetsOnlyItsRow_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("ddr");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("field");

    QTest::newRow("DDR of B with A in view") << QByteArray("RD_DDRB=3F") << 0 << true << 1 << "3F";
    QTest::newRow("port of L with A in view")
        << QByteArray("RD_PORTL=FF") << 0 << false << 10 << "FF";
    // A zero answer has to clear boxes as well: by then the row holds 12 hex, its start value of
    // 10 plus index 2.
    QTest::newRow("DDR of the port in view") << QByteArray("RD_DDRC=00") << 2 << true << 2 << "00";
    QTest::newRow("port of the port in view")
        << QByteArray("RD_PORTJ=81") << 8 << false << 8 << "81";
    // The answer's digits may come in small letters, while the field always shows capitals.
    QTest::newRow("lower-case DDR digits shown upper-case")
        << QByteArray("RD_DDRB=3f") << 3 << true << 1 << "3F";
    QTest::newRow("lower-case port digits shown upper-case")
        << QByteArray("RD_PORTK=a5") << 10 << false << 9 << "A5";
}

// Fills all rows with known bytes by way of answers, sends the one answer under test, and then
// compares every row and field with what it should hold.
void tst_DigitalIo::answerSetsOnlyItsRow()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, tab);
    QFETCH(bool, ddr);
    QFETCH(int, port);
    QFETCH(QString, field);

    QVERIFY(m_fx->openPort());
    clickTab(QStringLiteral("Digital-IO"));
    if (tab != 0)
        clickTab(QString(QLatin1Char(Quorlin::portLetter(tab))));
    m_fx->writtenLines(tab != 0 ? 4 : 2);

    // Every row gets a byte of its own first, so that a change to the wrong row shows.
    auto start = [](bool dd, int p) { return (dd ? 0x10 : 0x40) + p; };
    QByteArray answers;
    // DDR rows get 10 to 1A hex and port rows 40 to 4A, so no two are alike. No expected answer
    // lies in those ranges, so the wait for it cannot end on a start value.
    for (int p = 0; p < Quorlin::PortCount; ++p) {
        answers
            += Quorlin::readDdrCommand(p) + '=' + Quorlin::hexByte(quint8(start(true, p))) + '\r';
        answers
            += Quorlin::readPortCommand(p) + '=' + Quorlin::hexByte(quint8(start(false, p))) + '\r';
    }
    QVERIFY(m_fx->pty().write(answers));
    // The last port's answer is the last one sent; once it is displayed, those before it have been
    // handled too.
    QTRY_COMPARE(
        textInView(form().V_IO[Quorlin::PortCount - 1]), hex(start(false, Quorlin::PortCount - 1)));

    QVERIFY(m_fx->pty().write(answer + '\r'));
    QLineEdit *answered = (ddr ? form().V_DDR : form().V_IO)[port];
    QTRY_COMPARE(textInView(answered), field);

    // Walks through both rows of each port. Only the pair that matches both "ddr" and "port" may
    // have changed.
    for (int p = 0; p < Quorlin::PortCount; ++p) {
        for (const bool dd : { true, false }) {
            const bool target = dd == ddr && p == port;
            const QString expected = target ? field : hex(start(dd, p));
            QCOMPARE(textInView((dd ? form().V_DDR : form().V_IO)[p]), expected);
            QCOMPARE(hex(TForm1::getBoxValue((dd ? form().DDR : form().IO)[p])), expected);
        }
    }
    // An answer for a port out of view must not bring its page forward.
    QCOMPARE(form().PC_Dig_IO->currentIndex(), tab);
    QCOMPARE(form().PC_Main->currentIndex(), 1);
    // Setting the boxes must never raise the click path.
    compareNothingWritten();
}

void tst_DigitalIo::tabClicksReadPortInView_data()
{
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<bool>("start");
    QTest::addColumn<Lines>("lines");

    QTest::newRow("Digital-IO reads port A at first")
        << QStringList { "Digital-IO" } << false << Lines { "RD_DDRA", "RD_PORTA" };
    // The port page keeps its place while another main page is in view, so the return reads C
    // again and not A.
    QTest::newRow("Digital-IO with port C in view reads C")
        << QStringList { "Digital-IO", "C", "COM-Settings", "Digital-IO" } << false
        << Lines { "RD_DDRA", "RD_PORTA", "RD_DDRC", "RD_PORTC", "RD_DDRC", "RD_PORTC" };
    QTest::newRow("tab J reads J") << QStringList { "Digital-IO", "J" } << false
                                   << Lines { "RD_DDRA", "RD_PORTA", "RD_DDRJ", "RD_PORTJ" };
    // Ticks may add reads after these four lines, so this row is not checked for silence
    // afterwards.
    QTest::newRow("tab J reads J with Start checked") << QStringList { "Digital-IO",
        "J" } << true << Lines { "RD_DDRA", "RD_PORTA", "RD_DDRJ", "RD_PORTJ" };
    QTest::newRow("tab L after K")
        << QStringList { "Digital-IO", "K", "L" } << false
        << Lines { "RD_DDRA", "RD_PORTA", "RD_DDRK", "RD_PORTK", "RD_DDRL", "RD_PORTL" };
    QTest::newRow("other main pages read nothing")
        << QStringList { "ADC", "Debug", "COM-Settings", "Debug" } << false << Lines {};
    QTest::newRow("leaving Digital-IO reads nothing")
        << QStringList { "Digital-IO", "ADC" } << false << Lines { "RD_DDRA", "RD_PORTA" };
}

// Clicks through the captions in one go and compares the reads in order: DDR first, then port, for
// the page that comes into view.
void tst_DigitalIo::tabClicksReadPortInView()
{
    QFETCH(QStringList, tabs);
    QFETCH(bool, start);
    QFETCH(Lines, lines);

    QVERIFY(m_fx->openPort());
    // Opening the port must not have sent anything that would mix with the reads below.
    compareNothingWritten(0);
    if (start) {
        QTest::mouseClick(form().CB_IO_Start, Qt::LeftButton);
        QVERIFY(form().CB_IO_Start->isChecked());
    }
    // The clicks follow each other without a turn of the event loop, so no cyclic read
    // can come between them.
    for (const QString &caption : std::as_const(tabs))
        clickTab(caption);
    compareLines(lines);
    if (!start)
        compareNothingWritten();
}

// Calls FormActivate() a second time, from a state that differs from the one it sets, so that its
// effect on the pages can be seen.
void tst_DigitalIo::activationSendsNothing()
{
    // Opening the window, showing and activating it sent nothing: the port was not open.
    // With it open and port C in view, the activation steps set the pages from code.
    QVERIFY(m_fx->openPort());
    clickTab(QStringLiteral("Digital-IO"));
    clickTab(QStringLiteral("C"));
    compareLines({ "RD_DDRA", "RD_PORTA", "RD_DDRC", "RD_PORTC" });

    form().FormActivate();
    QCOMPARE(form().PC_Main->currentIndex(), 0);
    QCOMPARE(form().PC_Dig_IO->currentIndex(), 0);
    // Entry 3 is "250ms", so the list and the timer have to agree after the activation.
    QCOMPARE(form().CB_IO_Speed->itemIndex(), 3);
    QCOMPARE(form().Timer_IO->interval(), 250);
    compareNothingWritten();
}

// Follows cyclic reading through start, leaving the page, return, change of port and stop. A line
// sent just before each step may still be on its way, so the checks allow for it.
void tst_DigitalIo::cyclicReadsFollowPageAndStart()
{
    QVERIFY(m_fx->openPort());
    clickTab(QStringLiteral("Digital-IO"));
    compareLines({ "RD_DDRA", "RD_PORTA" });
    FormFixture::pickEntry(form().CB_IO_Speed, 0);
    QCOMPARE(form().Timer_IO->interval(), 25);
    // With "Start" off, the 200 ms of silence span eight periods of 25 ms.
    compareNothingWritten();

    QVERIFY(form().Btn_Read_IO->isEnabled());
    QTest::mouseClick(form().CB_IO_Start, Qt::LeftButton);
    QVERIFY(form().CB_IO_Start->isChecked());
    // "NOW" is disabled while the timer does the reading.
    QVERIFY(!form().Btn_Read_IO->isEnabled());
    // Ticks read the port register alone; the DDR is read on page changes.
    compareLines(Lines(5, "RD_PORTA"));

    // Leaving the page stops the reads; "Start" and "NOW" stay as they are.
    clickTab(QStringLiteral("COM-Settings"));
    // The last piece after splitting at CR is empty, hence the allowance. Reads already sent may
    // still come in, but no other line.
    for (const QByteArray &line : m_fx->written(100).split('\r'))
        QVERIFY2(line.isEmpty() || line == "RD_PORTA", line.constData());
    compareNothingWritten(300);
    QVERIFY(form().CB_IO_Start->isChecked());
    QVERIFY(!form().Btn_Read_IO->isEnabled());

    clickTab(QStringLiteral("Digital-IO"));
    // The first two lines come from the page change, the rest from ticks that go on without
    // another click on "Start".
    compareLines({ "RD_DDRA", "RD_PORTA", "RD_PORTA", "RD_PORTA", "RD_PORTA" });

    // A port change reads both registers of the new port, and the ticks follow it.
    clickTab(QStringLiteral("B"));
    Lines seen;
    // Ticks for port A may have been written before the tab changed, so lines are collected up to
    // the first read of B. The limit of 100 keeps the loop from running on if that never comes.
    while (!seen.contains("RD_DDRB")) {
        const Lines next = m_fx->writtenLines(1);
        // A wait that yields no line ends the test here and does not loop again.
        QCOMPARE(next.size(), 1);
        seen += next;
        QVERIFY2(seen.size() < 100, "no RD_DDRB");
    }
    // Leaves out the last entry, which is RD_DDRB itself; those before it must all be late ticks
    // for A.
    for (qsizetype i = 0; i + 1 < seen.size(); ++i)
        QCOMPARE(seen[i], QByteArray("RD_PORTA"));
    // The first of the four completes the page change, the other three can only be ticks for B.
    compareLines(Lines(4, "RD_PORTB"));

    QTest::mouseClick(form().CB_IO_Start, Qt::LeftButton);
    QVERIFY(!form().CB_IO_Start->isChecked());
    QVERIFY(form().Btn_Read_IO->isEnabled());
    for (const QByteArray &line : m_fx->written(100).split('\r'))
        QVERIFY2(line.isEmpty() || line == "RD_PORTB", line.constData());
    compareNothingWritten(300);

    // One click on "NOW" sends one read, of the port register and not of the DDR.
    QTest::mouseClick(form().Btn_Read_IO, Qt::LeftButton);
    compareLines({ "RD_PORTB" });
    compareNothingWritten();
    QCOMPARE(m_boxes->count(), 0);
}

// "NOW" has to follow the state of the box, not a mouse click on it, or this way of toggling would
// leave the button as it was.
void tst_DigitalIo::startToggledByAssistiveToolSwitchesNow()
{
    clickTab(QStringLiteral("Digital-IO"));
    // A screen reader toggles the box through its action, without a click.
    QAccessibleActionInterface *start
        = QAccessible::queryAccessibleInterface(form().CB_IO_Start)->actionInterface();
    for (const bool checked : { true, false }) {
        start->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(form().CB_IO_Start->isChecked(), checked);
        QCOMPARE(form().Btn_Read_IO->isEnabled(), !checked);
    }
}

// Goes through each source of reads with the port closed: page changes, ticks and "NOW". None may
// write a line or raise a box.
void tst_DigitalIo::portClosedReadsSendNothing()
{
    clickTab(QStringLiteral("Digital-IO"));
    clickTab(QStringLiteral("C"));
    FormFixture::pickEntry(form().CB_IO_Speed, 0);
    QTest::mouseClick(form().CB_IO_Start, Qt::LeftButton);
    QSignalSpy ticks(form().Timer_IO, &TPrecTimer::timeout);
    QVERIFY(ticks.isValid());
    // Makes sure that ticks really came; without them the silence afterwards would say nothing
    // about cyclic reading.
    QTRY_VERIFY(ticks.count() >= 5);
    QTest::mouseClick(form().CB_IO_Start, Qt::LeftButton);
    QTest::mouseClick(form().Btn_Read_IO, Qt::LeftButton);
    clickTab(QStringLiteral("D"));
    compareNothingWritten();
    QCOMPARE(m_boxes->count(), 0);
}

// A "pick" of -1 means that "typed" is entered instead. "field" is the text the list ends up with,
// and "interval" the timer's period in milliseconds.
void tst_DigitalIo::intervalFollowsListEntry_data()
{
    QTest::addColumn<int>("pick");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("interval");
    QTest::newRow("pick 25ms") << 0 << QString() << "25ms" << 25;
    QTest::newRow("pick 1s") << 5 << QString() << "1s" << 1000;
    QTest::newRow("type 100ms") << -1 << "100ms"
                                << "100ms" << 100;
    // Two entries start with "1"; the completion takes "100ms", which stands before "1s" in the
    // list.
    QTest::newRow("type 1, completed to 100ms") << -1 << "1"
                                                << "100ms" << 100;
    QTest::newRow("type 25") << -1 << "25"
                             << "25ms" << 25;
    // "25ms" wins over "250ms" because it comes first.
    QTest::newRow("type 2, completed to the first entry") << -1 << "2"
                                                          << "25ms" << 25;
    QTest::newRow("type 5, completed to 50ms") << -1 << "5"
                                               << "50ms" << 50;
    // Text that fits no entry stays in the field, and the timer keeps its 250 ms.
    QTest::newRow("type text of no entry") << -1 << "7ms"
                                           << "7ms" << 250;
}

// Checks the interval twice, right after the entry and again after the field has lost the focus,
// as the second change must not undo the first.
void tst_DigitalIo::intervalFollowsListEntry()
{
    QFETCH(int, pick);
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(int, interval);
    clickTab(QStringLiteral("Digital-IO"));
    ComboList *list = form().CB_IO_Speed;
    if (pick >= 0)
        FormFixture::pickEntry(list, pick);
    else
        FormFixture::typeInto(list, typed);
    // At once, on the keystroke: the field still has the focus.
    QCOMPARE(list->currentText(), field);
    QCOMPARE(form().Timer_IO->interval(), interval);
    // The field's focus-out finishes the typing and raises a change of its own; it must come
    // while the window is whole, not from its destructor.
    list->clearFocus();
    QCOMPARE(form().Timer_IO->interval(), interval);
}

// Picking the entry already chosen must leave a running period alone.
void tst_DigitalIo::choosingIntervalInForceKeepsTimer()
{
    clickTab(QStringLiteral("Digital-IO"));
    FormFixture::pickEntry(form().CB_IO_Speed, 4);
    QCOMPARE(form().Timer_IO->interval(), 500);
    // The timer ticks only while cyclic reading is on.
    QTest::mouseClick(form().CB_IO_Start, Qt::LeftButton);

    // Were each pick to restart the timer, no tick could come while "500ms" is picked again
    // and again well within its period.
    QSignalSpy ticks(form().Timer_IO, &TPrecTimer::timeout);
    QVERIFY(ticks.isValid());
    // Ten rounds of 150 ms make 1.5 s, three periods of 500 ms, so a timer left alone ticks well
    // before the end. One restarted every 150 ms would never get there. The loop stops at the
    // first tick.
    for (int i = 0; i < 10 && ticks.count() == 0; ++i) {
        FormFixture::pickEntry(form().CB_IO_Speed, 4);
        PtyFixture::processEventsFor(150);
    }
    QVERIFY(ticks.count() >= 1);
    QCOMPARE(form().Timer_IO->interval(), 500);
    QCOMPARE(form().CB_IO_Speed->itemIndex(), 4);
}

// Supplies main() with a QApplication; the moc output has to follow the class, which is defined in
// this source file.
QTEST_MAIN(tst_DigitalIo)
#include "tst_digital_io.moc"
