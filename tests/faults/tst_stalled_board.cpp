// A board that stops reading: the far end of the pseudo-terminal is not read, so the
// terminal's buffer fills and then the link's queue. That is no pulled cable: no loss box,
// the port stays open, each sender does what it should with a line that has no room, and
// once the far end reads again the waiting lines go out and the dialogue goes on.

#include "support/fake_tty_driver.h"
#include "support/form_fixture.h"
#include "support/in_view.h"
#include "support/require_pty.h"
#include "support/typing.h"
#include "ui/main_pages.h"

#include "controls/box_line.h"
#include "controls/combo_list.h"
#include "controls/led_check.h"
#include "controls/log_pane.h"
#include "serial/com_port.h"
#include "timer/prec_timer.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Quorlin;

namespace {

const QString StallBox = QStringLiteral("Error : Das Board nimmt keine Daten an");
const QString NotSentBox = QStringLiteral("Error : Nicht alle Zeilen wurden gesendet");

// Fills the terminal and then the queue to its last byte with lines nobody reads. The
// terminal takes a little more once the kernel has moved what it holds along, so this goes
// on until a pause frees no more room.
void fillToTheBrim(TForm1 &form)
{
    const QByteArray longLine(2000, 'x');
    QDeadlineTimer deadline(10000);
    do {
        while (form.sendV24(longLine) == TForm1::SendResult::Sent && !deadline.hasExpired()) { }
        while (form.sendV24("X") == TForm1::SendResult::Sent && !deadline.hasExpired()) { }
        PtyFixture::processEventsFor(100);
    } while (
        form.link()->queuedBytes() + 2 <= form.link()->queueCapacity() && !deadline.hasExpired());
    QVERIFY(!deadline.hasExpired());
}

// The board stalls while the page "Debug" is in view and no tick of the window's sends.
void stallOnTheDebugPage(TForm1 &form)
{
    form.Timer_ADC->setEnabled(false);
    form.Timer_IO->setEnabled(false);
    FormFixture::clickTab(form.PC_Main, DebugPage);
    fillToTheBrim(form);
}

// Fills the terminal with long lines nobody reads, until a few of them wait in the queue,
// which still has room.
void fillTheTerminal(TForm1 &form)
{
    const QByteArray longLine(2000, 'x');
    QDeadlineTimer deadline(10000);
    while (form.link()->queuedBytes() < 3 * (longLine.size() + 1) && !deadline.hasExpired())
        QCOMPARE(form.sendV24(longLine), TForm1::SendResult::Sent);
    QVERIFY(!deadline.hasExpired());
}

// Reads the far end until the link has nothing left waiting; returns what came.
QByteArray drain(TForm1 &form, PtyFixture &pty)
{
    QByteArray all;
    QDeadlineTimer deadline(10000);
    do {
        PtyFixture::processEventsFor(10);
        all += pty.readAvailable();
    } while ((form.link()->queuedBytes() > 0 || !pty.readAvailable().isEmpty())
        && !deadline.hasExpired());
    PtyFixture::processEventsFor(20);
    return all + pty.readAvailable();
}

// The lines on the wire without their carriage returns, leaving out the filler of
// fillToTheBrim.
QList<QByteArray> commandLines(const QByteArray &wire)
{
    QList<QByteArray> lines;
    for (const QByteArray &line : wire.split('\r')) {
        if (!line.isEmpty() && line != "X" && !line.startsWith("xxxx"))
            lines.append(line);
    }
    return lines;
}

enum class Sender { AdcTick, IoTick, PageChange, Now, BitClick, Send };

} // namespace

Q_DECLARE_METATYPE(Sender)

class tst_StalledBoard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pollingAndLongLinesIntoAStallAreNoLoss();
    void refusedLineBySender_data();
    void refusedLineBySender();
    void stallBoxNamesTheLineInWholeCharacters_data();
    void stallBoxNamesTheLineInWholeCharacters();
    void whatHappensBehindTheStallBoxIsToldAfterIt_data();
    void whatHappensBehindTheStallBoxIsToldAfterIt();
    void slowReaderGetsWholeLinesInOrder();
    void openingAgainLeavesTheWaitingLinesBehind();
    void linesForgottenAtTheCloseAreToldAndNeverLogged_data();
    void linesForgottenAtTheCloseAreToldAndNeverLogged();
    void openingAgainAfterACloseThatDroppedBytesEndsNoOtherLine();
    void closeOfAClosedPortTellsNoDroppedBytes();

private:
    std::unique_ptr<FormFixture> m_fixture;
    std::unique_ptr<MessageBoxWatcher> m_boxes;
};

void tst_StalledBoard::init()
{
    m_fixture = std::make_unique<FormFixture>(3);
    REQUIRE_PTY(m_fixture->pty());
    m_boxes = std::make_unique<MessageBoxWatcher>();
    QVERIFY(m_fixture->openPort());
}

void tst_StalledBoard::cleanup()
{
    m_boxes.reset();
    m_fixture.reset();
}

void tst_StalledBoard::pollingAndLongLinesIntoAStallAreNoLoss()
{
    TForm1 &form = m_fixture->form();
    PtyFixture &pty = m_fixture->pty();
    FormFixture::clickTab(form.PC_Main, AdcPage);
    for (QCheckBox *box : form.CB_A)
        QTest::mouseClick(box, Qt::LeftButton);
    selectAllAndType(form.CB_ADC_Speed->lineEdit(), QStringLiteral("25ms"));
    QCOMPARE(form.Timer_ADC->interval(), 25);
    form.Edit_TX->setText(QString(2000, QLatin1Char('y')));

    // Long lines by hand while the channels are polled, until the board has no room left.
    QDeadlineTimer deadline(20000);
    while (m_boxes->count() == 0 && !deadline.hasExpired()) {
        form.Btn_Send->click();
        PtyFixture::processEventsFor(30);
    }
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->boxes().first().text, StallBox);
    QVERIFY(m_boxes->boxes().first().informativeText.contains(QStringLiteral("yyyy")));
    // Polling on against the full queue: skipped quietly, and the port stays open.
    PtyFixture::processEventsFor(500);
    QCOMPARE(m_boxes->count(), 1);
    QVERIFY(form.LED_Comport->isChecked());
    QVERIFY(form.ComPort->connected());
    QCOMPARE(form.StatusPanels[0]->text(), QStringLiteral("Comport = COM3 / 115200 bd"));

    // The far end reads again: the waiting lines go out whole, polling goes on and its
    // answers are applied.
    const QByteArray wire = drain(form, pty);
    QVERIFY(wire.endsWith('\r'));
    for (const QByteArray &line : wire.split('\r')) {
        QVERIFY2(line.isEmpty() || line.size() == 2000 || line.startsWith("RD_ADC"),
            line.left(20).constData());
    }
    QList<QByteArray> asked;
    QDeadlineTimer polling(3000);
    while (!asked.contains("RD_ADC5") && !polling.hasExpired()) {
        PtyFixture::processEventsFor(10);
        asked += commandLines(pty.readAvailable());
    }
    QVERIFY(asked.contains("RD_ADC5"));
    QVERIFY(pty.write("RD_ADC5=1FF\r"));
    QTRY_COMPARE(textInView(form.V_ADC[5]), QStringLiteral("511"));
    QCOMPARE(m_boxes->count(), 1);
    QVERIFY(form.LED_Comport->isChecked());
}

void tst_StalledBoard::refusedLineBySender_data()
{
    QTest::addColumn<Sender>("sender");
    QTest::addColumn<int>("boxes");
    // What the box names as not sent.
    QTest::addColumn<QString>("notSent");
    QTest::newRow("ADC tick: skipped, the channel asked again")
        << Sender::AdcTick << 0 << QString();
    QTest::newRow("register tick: skipped") << Sender::IoTick << 0 << QString();
    QTest::newRow("page change: both reads skipped, one box")
        << Sender::PageChange << 1 << QStringLiteral("RD_DDRA, RD_PORTA");
    QTest::newRow("NOW: skipped, one box") << Sender::Now << 1 << QStringLiteral("RD_PORTA");
    QTest::newRow("bit click: row and field as before, one box")
        << Sender::BitClick << 1 << QStringLiteral("WR_DDRA=08");
    QTest::newRow("Send: not sent, one box") << Sender::Send << 1 << QStringLiteral("HELP");
}

void tst_StalledBoard::refusedLineBySender()
{
    QFETCH(Sender, sender);
    QFETCH(int, boxes);
    QFETCH(QString, notSent);
    TForm1 &form = m_fixture->form();
    PtyFixture &pty = m_fixture->pty();
    // The ticks are the test's own here.
    form.Timer_ADC->setEnabled(false);
    form.Timer_IO->setEnabled(false);
    FormFixture::clickTab(form.PC_Main, DebugPage);
    QTest::mouseClick(form.CB_TX_en, Qt::LeftButton);
    switch (sender) {
    case Sender::AdcTick:
        FormFixture::clickTab(form.PC_Main, AdcPage);
        QTest::mouseClick(form.CB_A[3], Qt::LeftButton);
        QTest::mouseClick(form.CB_A[5], Qt::LeftButton);
        break;
    case Sender::IoTick:
    case Sender::Now:
    case Sender::BitClick:
        FormFixture::clickTab(form.PC_Main, DigitalIoPage);
        break;
    case Sender::PageChange:
    case Sender::Send:
        break;
    }
    drain(form, pty);
    fillToTheBrim(form);
    // Set after the last expiry of the stopped timer.
    form.ADC_Index = 3;
    const qsizetype logged = form.Memo_TX->lineCount();
    form.Timer_Tx->setEnabled(false);
    form.LED_TxD->setChecked(false);

    for (int twice = 0; twice < 2; ++twice) {
        switch (sender) {
        case Sender::AdcTick:
            form.Timer_ADCTimer();
            QCOMPARE(form.ADC_Index, 3);
            break;
        case Sender::IoTick:
            QTest::mouseClick(form.CB_IO_Start, Qt::LeftButton);
            form.Timer_IOTimer();
            QTest::mouseClick(form.CB_IO_Start, Qt::LeftButton);
            break;
        case Sender::PageChange:
            FormFixture::clickTab(form.PC_Main, DebugPage);
            FormFixture::clickTab(form.PC_Main, DigitalIoPage);
            break;
        case Sender::Now:
            QTest::mouseClick(form.Btn_Read_IO, Qt::LeftButton);
            break;
        case Sender::BitClick: {
            TBoxLine *row = form.DDR[0];
            QTest::mouseClick(row, Qt::LeftButton, {}, row->boxRect(3).center());
            QVERIFY(!row->status(3));
            QCOMPARE(textInView(form.V_DDR[0]), QStringLiteral("00"));
            break;
        }
        case Sender::Send:
            form.Btn_Send->click();
            break;
        }
        // No further box while the queue has not drained: the second try stays quiet.
        QTRY_COMPARE(m_boxes->count(), boxes);
    }
    if (boxes > 0) {
        QCOMPARE(m_boxes->boxes().first().text, StallBox);
        const QString details = m_boxes->boxes().first().informativeText;
        QVERIFY2(details.startsWith(QStringLiteral("Nicht gesendet: ") + notSent + u'\n'),
            qPrintable(details));
    }
    // A refused line goes nowhere: no lamp, no log entry, and nothing of it on the wire.
    QVERIFY(!form.LED_TxD->isChecked());
    QCOMPARE(form.Memo_TX->lineCount(), logged);
    QVERIFY(form.LED_Comport->isChecked());
    QCOMPARE(commandLines(drain(form, pty)), QList<QByteArray>());

    if (sender == Sender::AdcTick) {
        form.Timer_ADCTimer();
        QCOMPARE(m_fixture->writtenLines(1), QList<QByteArray>({ "RD_ADC3" }));
        QCOMPARE(form.ADC_Index, 5);
    }
    // Once drained, the next stall is told again.
    if (boxes > 0) {
        fillToTheBrim(form);
        form.Btn_Send->click();
        QTRY_COMPARE(m_boxes->count(), boxes + 1);
    }
}

void tst_StalledBoard::stallBoxNamesTheLineInWholeCharacters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("named");
    const QString a39(39, QLatin1Char('a'));
    QTest::newRow("short line") << QStringLiteral("HELP") << QStringLiteral("HELP");
    // Two bytes a character: 60 bytes, 30 characters, shown whole.
    const QString umlauts(30, QChar(0xE4));
    QTest::newRow("umlauts") << umlauts << umlauts;
    // The 40th character takes three bytes; it is shown, not cut into a replacement sign.
    QTest::newRow("euro sign at the cut")
        << a39 + QStringLiteral("€bbbb") << a39 + QStringLiteral("€…");
}

void tst_StalledBoard::stallBoxNamesTheLineInWholeCharacters()
{
    QFETCH(QString, typed);
    QFETCH(QString, named);
    TForm1 &form = m_fixture->form();
    stallOnTheDebugPage(form);
    form.Edit_TX->setText(typed);
    form.Btn_Send->click();
    QTRY_COMPARE(m_boxes->count(), 1);
    const QString details = m_boxes->boxes().first().informativeText;
    QVERIFY2(details.startsWith(QStringLiteral("Nicht gesendet: ") + named + QLatin1Char('\n')),
        qPrintable(details));
}

void tst_StalledBoard::whatHappensBehindTheStallBoxIsToldAfterIt_data()
{
    QTest::addColumn<bool>("cablePulled");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("cable pulled: told next")
        << true << QStringList { StallBox, QStringLiteral("Error : Verbindung zu COM3 verloren") };
    // The board reads a little and stalls again: the box on screen says it already.
    QTest::newRow("another stall: no second box") << false << QStringList { StallBox };
}

void tst_StalledBoard::whatHappensBehindTheStallBoxIsToldAfterIt()
{
    QFETCH(bool, cablePulled);
    QFETCH(QStringList, boxes);
    TForm1 &form = m_fixture->form();
    PtyFixture &pty = m_fixture->pty();
    stallOnTheDebugPage(form);
    bool happened = false;
    m_boxes->whileNextBoxIsOpen([&] {
        if (cablePulled) {
            pty.closeMaster();
            happened = QTest::qWaitFor([&] { return !form.LED_Comport->isChecked(); }, 5000);
            return;
        }
        drain(form, pty);
        fillToTheBrim(form);
        form.Edit_TX->setText(QStringLiteral("RD_ADC5"));
        happened = form.sendV24(QStringLiteral("RD_ADC5")) == TForm1::SendResult::Refused;
        form.Btn_Send->click();
    });
    form.Btn_Send->click();

    QTRY_COMPARE(m_boxes->count(), int(boxes.size()));
    QVERIFY(happened);
    PtyFixture::processEventsFor(200);
    QStringList shown;
    for (const MessageBoxWatcher::Box &box : m_boxes->boxes())
        shown.append(box.text);
    QCOMPARE(shown, boxes);
    // The loss names what still waited.
    if (cablePulled)
        QVERIFY(m_boxes->boxes().last().informativeText.contains(u"\n\nNicht gesendet: x"));
}

void tst_StalledBoard::slowReaderGetsWholeLinesInOrder()
{
    TForm1 &form = m_fixture->form();
    PtyFixture &pty = m_fixture->pty();
    // A slow line, whose queue holds 4 KiB, and a far end that takes 480 bytes a second.
    QVERIFY(m_fixture->openPort(0));
    FormFixture::clickTab(form.PC_Main, DebugPage);
    QTest::mouseClick(form.CB_TX_en, Qt::LeftButton);
    QByteArray wire;
    QTimer reader;
    connect(&reader, &QTimer::timeout, this, [&] { wire += pty.readAvailable(24); });
    reader.start(50);

    // Fifteen long lines, numbered, clicked within about two seconds.
    for (int n = 0; n < 15; ++n) {
        form.Edit_TX->setText(QStringLiteral("L%1").arg(n, 2, 10, QLatin1Char('0'))
            + QString(1998, QLatin1Char('-')));
        form.Btn_Send->click();
        PtyFixture::processEventsFor(130);
    }
    reader.stop();
    wire += drain(form, pty);

    // The lines that found no room were told once.
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->boxes().first().text, StallBox);
    QVERIFY(form.LED_Comport->isChecked());
    // What arrived is exactly the lines that were taken, each whole, in the order sent.
    QVERIFY(wire.endsWith('\r'));
    QStringList arrived;
    for (const QByteArray &line : wire.chopped(1).split('\r'))
        arrived.append(QString::fromLatin1(line));
    QCOMPARE(arrived, form.Memo_TX->lines());
    QVERIFY(arrived.size() >= 5 && arrived.size() < 15);
    for (int i = 1; i < arrived.size(); ++i)
        QVERIFY(arrived[i - 1] < arrived[i]);
}

void tst_StalledBoard::openingAgainLeavesTheWaitingLinesBehind()
{
    TForm1 &form = m_fixture->form();
    PtyFixture &pty = m_fixture->pty();
    stallOnTheDebugPage(form);
    QVERIFY(form.link()->queuedBytes() > 0);
    form.Btn_Send->click();
    QTRY_COMPARE(m_boxes->count(), 1);

    // "Open" again while the board takes nothing: what waited was meant for the old
    // connection, all but the rest of the line the terminal had begun taking, which the
    // board needs to end it; a stall of the new one is a failure of its own, told again.
    const QByteArray longLine(2000, 'x');
    QVERIFY(m_fixture->openPort());
    QVERIFY(form.link()->queuedBytes() <= longLine.size() + 1);
    QTRY_COMPARE(m_boxes->count(), 2);
    QCOMPARE(m_boxes->boxes().last().text, NotSentBox);
    fillToTheBrim(form);
    form.Btn_Send->click();
    QTRY_COMPARE(m_boxes->count(), 3);
    QCOMPARE(m_boxes->boxes().last().text, StallBox);

    // Once the board reads again, what the terminal took before "Open" and the new
    // connection's lines go out, each line whole: none joins the head of one cut off.
    QByteArray wire = drain(form, pty);
    form.Edit_TX->setText(QStringLiteral("HELP"));
    form.Btn_Send->click();
    wire += drain(form, pty);
    QVERIFY(wire.endsWith("\rHELP\r"));
    for (const QByteArray &line : wire.chopped(1).split('\r'))
        QVERIFY2(line == "X" || line == longLine || line == "HELP",
            qPrintable(QStringLiteral("a line of %1 bytes").arg(line.size())));
    QCOMPARE(m_boxes->count(), 3);
    QVERIFY(form.LED_Comport->isChecked());
}

void tst_StalledBoard::linesForgottenAtTheCloseAreToldAndNeverLogged_data()
{
    QTest::addColumn<bool>("openAgain");
    QTest::newRow("Close") << false;
    QTest::newRow("Open again") << true;
}

void tst_StalledBoard::linesForgottenAtTheCloseAreToldAndNeverLogged()
{
    QFETCH(bool, openAgain);
    TForm1 &form = m_fixture->form();
    PtyFixture &pty = m_fixture->pty();
    FormFixture::clickTab(form.PC_Main, DebugPage);
    QTest::mouseClick(form.CB_TX_en, Qt::LeftButton);
    form.Timer_ADC->setEnabled(false);
    form.Timer_IO->setEnabled(false);
    fillTheTerminal(form);
    // A write taken while the board reads nothing: it waits, and is not logged yet.
    QCOMPARE(form.sendV24("WR_PORTB=FF"), TForm1::SendResult::Sent);
    QVERIFY(!form.Memo_TX->lines().contains(QStringLiteral("WR_PORTB=FF")));

    if (openAgain)
        QVERIFY(m_fixture->openPort());
    else
        QTest::mouseClick(form.Btn_ComCLose, Qt::LeftButton);

    QTRY_COMPARE(m_boxes->count(), 1);
    const MessageBoxWatcher::Box box = m_boxes->boxes().first();
    QCOMPARE(box.text, NotSentBox);
    // The first few of the many lines that waited, and how many more.
    static const QRegularExpression named(
        QStringLiteral("^Nicht gesendet: x+…, x+…, x+… und [\\d.]+ weitere\n\nSie warteten, weil "
                       "das Board keine Daten annahm, und gehen nicht mehr hinaus\\.$"));
    QVERIFY2(named.match(box.informativeText).hasMatch(), qPrintable(box.informativeText));

    // The log holds exactly the lines that reached the board whole, and the write is not
    // among them. A line the terminal had begun taking counts once the new connection ends
    // it; after a Close its head ends the wire.
    const QByteArray wire = drain(form, pty);
    QList<QByteArray> whole = wire.split('\r');
    whole.removeLast();
    QStringList arrived;
    for (const QByteArray &line : whole)
        arrived.append(QString::fromLatin1(line));
    QCOMPARE(form.Memo_TX->lines(), arrived);
    QVERIFY(!wire.contains("WR_PORTB=FF"));
    QCOMPARE(m_boxes->count(), 1);
}

void tst_StalledBoard::openingAgainAfterACloseThatDroppedBytesEndsNoOtherLine()
{
    TForm1 &form = m_fixture->form();
    PtyFixture &pty = m_fixture->pty();
    // A device whose driver counts what it holds (a USB board that stopped reading): the
    // close drops what did not go out in its time.
    FakeTtyDriver driver(pty.slavePath(), { .sends = false });
    form.Timer_ADC->setEnabled(false);
    form.Timer_IO->setEnabled(false);
    FormFixture::clickTab(form.PC_Main, DebugPage);
    drain(form, pty);
    // Each line of a letter of its own, so that a line joined from two shows.
    int sent = 0;
    while (form.sendV24(QByteArray(2000, char('a' + sent % 26))) == TForm1::SendResult::Sent)
        ++sent;
    QVERIFY(form.link()->queuedBytes() > 0);

    QVERIFY(m_fixture->openPort());
    QVERIFY(driver.dropped() > 0);
    // One box tells of both: the lines that waited, and the bytes the device held.
    QTRY_COMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->boxes().first().text, NotSentBox);
    QVERIFY2(m_boxes->boxes().first().informativeText.endsWith(
                 u"Bytes, die das Gerät schon angenommen hatte, gingen beim Schließen nicht mehr "
                 u"ganz hinaus."),
        qPrintable(m_boxes->boxes().first().informativeText));
    QByteArray wire = drain(form, pty);
    form.Edit_TX->setText(QStringLiteral("HELP"));
    form.Btn_Send->click();
    wire += drain(form, pty);

    // The board kept an unknown head of what the device held: the rest of the line the
    // device had begun taking would make a line of two, one that may mean another command.
    // The head is ended by the next line instead, and the board refuses both.
    QVERIFY(wire.endsWith("HELP\r"));
    for (QByteArray line : wire.chopped(1).split('\r')) {
        if (line.endsWith("HELP") && line.size() > 4)
            line.chop(4);
        const bool oneLetter = !line.isEmpty() && line.count(line.front()) == line.size();
        QVERIFY2(line == "HELP" || (oneLetter && line.size() <= 2000),
            qPrintable(QStringLiteral("%1 bytes, from %2 to %3")
                           .arg(line.size())
                           .arg(QLatin1Char(line.isEmpty() ? ' ' : line.front()))
                           .arg(QLatin1Char(line.isEmpty() ? ' ' : line.back()))));
    }
}

void tst_StalledBoard::closeOfAClosedPortTellsNoDroppedBytes()
{
    TForm1 &form = m_fixture->form();
    FakeTtyDriver driver(m_fixture->pty().slavePath(), { .sends = false });
    form.Timer_ADC->setEnabled(false);
    form.Timer_IO->setEnabled(false);
    FormFixture::clickTab(form.PC_Main, DebugPage);
    while (form.sendV24(QByteArray(2000, 'x')) == TForm1::SendResult::Sent) { }
    QTest::mouseClick(form.Btn_ComCLose, Qt::LeftButton);
    QVERIFY(driver.dropped() > 0);
    QTRY_COMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->boxes().first().text, NotSentBox);

    // The port is closed already: this close drops nothing, and tells nothing.
    QTest::mouseClick(form.Btn_ComCLose, Qt::LeftButton);
    QCOMPARE(m_boxes->count(), 1);
}

QTEST_MAIN(tst_StalledBoard)
#include "tst_stalled_board.moc"
