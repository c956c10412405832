// The page "Debug": sending the field's line by hand, the send and receive logs with their
// enable boxes and clear buttons, saving a log, the activity lamps, and a write the port
// refuses.

#include "support/form_fixture.h"
#include "support/held_save.h"
#include "support/in_view.h"
#include "support/require_pty.h"
#include "support/typing.h"
#include "ui/main_pages.h"

#include "controls/led_check.h"
#include "controls/log_pane.h"
#include "serial/com_port.h"
#include "timer/prec_timer.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Quorlin;

namespace {

// The press and release are delivered before this returns, so whatever the control's handlers do
// at once can be checked on the next line.
void click(QWidget *control)
{
    QTest::mouseClick(control, Qt::LeftButton);
}

} // namespace

// QtTest runs init() before and cleanup() after each data row, so no row sees the log, boxes or
// port state of another. A slot ending in _data fills the table for the slot of the same name,
// which fetches its columns by name and type.
class tst_Console : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sendWritesTheFieldAndLogsIt_data();
    void sendWritesTheFieldAndLogsIt();
    void longLineIsSentWhole_data();
    void longLineIsSentWhole();
    void nothingIsSentWithoutAPortOrALine_data();
    void nothingIsSentWithoutAPortOrALine();
    void enterInTheFieldSendsNothing();
    void receivedLinesAreLoggedAsCollected_data();
    void receivedLinesAreLoggedAsCollected();
    void aLineTakesEffectBeforeItIsLogged_data();
    void aLineTakesEffectBeforeItIsLogged();
    void clearEmptiesOnlyItsPane_data();
    void clearEmptiesOnlyItsPane();
    void programLinesAreLoggedLikeTypedOnes();
    void activityLampsGoOutAfterABurst();
    void refusedWriteOnAPageChangeIsReportedOnce();
    void refusedWriteKeepsTheAdcChannel();
    void receivingGoesOnWhileALogIsSaved();
    void failedLogSaveIsReportedInOneBox_data();
    void failedLogSaveIsReportedInOneBox();
    void failedSavesOfBothLogsAreEachReported();
    void saveRunningAsTheWindowClosesEndsAndIsTold_data();
    void saveRunningAsTheWindowClosesEndsAndIsTold();
    void failedSaveBehindABoxIsToldWhenTheProgramEnds();

private:
    // A fresh window beside a pseudo-terminal linked as COM3, and the boxes it shows.
    FormCase::Parts fixture() { return m_case.parts(); }

    // Built by init() and dropped by cleanup(). One test drops it itself to close the window
    // early, so drop() also has to bear being called a second time.
    FormCase m_case;
};

// The terminal belongs to the case, so make() has to come before the check of pty().
void tst_Console::init()
{
    m_case.make(3);
    REQUIRE_PTY(m_case.pty());
}

void tst_Console::cleanup()
{
    m_case.drop();
}

// A null "typed" means that the field is left alone and its start text goes out. "wire" holds the
// closing CR, "logged" does not. The umlaut literal is split after \xdf because a hex escape takes
// all hex digits that follow it, and the "e" is one.
void tst_Console::sendWritesTheFieldAndLogsIt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("logSent");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QStringList>("logged");
    QTest::newRow("start text, logs clear")
        << QString() << false << QByteArray("HELP\r") << QStringList();
    // The same five bytes go out as in the row before; ticking the box changes nothing but the
    // log.
    QTest::newRow("start text, send log on")
        << QString() << true << QByteArray("HELP\r") << QStringList({ "HELP" });
    // Guards against trimming: the blank has to reach both the wire and the log.
    QTest::newRow("trailing blank")
        << "HELP " << true << QByteArray("HELP \r") << QStringList({ "HELP " });
    // A byte a character, in Windows-1252; the log shows the line as typed.
    QTest::newRow("umlauts, one byte each") << QStringLiteral("Grüße") << true
                                            << QByteArray("Gr\xfc\xdf"
                                                          "e\r")
                                            << QStringList({ QStringLiteral("Grüße") });
    // The euro sign has the byte 80 hex in Windows-1252, while "Ā" has none and goes out as "?".
    // Four characters and the CR thus make five bytes, and the log still shows "Ā".
    QTest::newRow("euro sign and a character without a byte") << QStringLiteral(
        "5€ Ā") << true << QByteArray("5\x80 ?\r") << QStringList({ QStringLiteral("5€ Ā") });
}

// Takes one line from the field to the terminal and then checks each place that could have
// changed: lamp, wire, both logs, field and message boxes.
void tst_Console::sendWritesTheFieldAndLogsIt()
{
    QFETCH(QString, typed);
    QFETCH(bool, logSent);
    QFETCH(QByteArray, wire);
    QFETCH(QStringList, logged);
    auto [f, form, boxes] = fixture();
    QVERIFY(f.openPort());
    FormFixture::clickTab(form.PC_Main, DebugPage);
    if (!typed.isNull())
        selectAllAndType(form.Edit_TX, typed);
    if (logSent)
        click(form.CB_TX_en);
    // Also holds in the row without a click, which shows that the send log starts switched off.
    QCOMPARE(form.CB_TX_en->isChecked(), logSent);

    click(form.Btn_Send);

    // Checked ahead of the reads from the terminal, because the lamp goes out by itself a short
    // while after the last line.
    QVERIFY(form.LED_TxD->isChecked());
    QCOMPARE(f.pty().readExactly(int(wire.size())), wire);
    // readExactly() stops at the expected count, so surplus bytes, such as a second CR, would show
    // up here.
    QCOMPARE(f.written(), QByteArray());
    QCOMPARE(form.Memo_TX->lines(), logged);
    QCOMPARE(form.Memo_RX->lineCount(), 0);
    // Sending leaves the text in the field, so the same line can be sent again with another click.
    QCOMPARE(form.Edit_TX->text(), typed.isNull() ? QStringLiteral("HELP") : typed);
    QCOMPARE(boxes.count(), 0);
}

void tst_Console::longLineIsSentWhole_data()
{
    QTest::addColumn<int>("length");
    // A line edit keeps 32767 characters unless told otherwise.
    QTest::newRow("32767 characters") << 32767;
    // The first length that a default line edit would cut: it would keep 32767 characters, and the
    // size check before the click would fail.
    QTest::newRow("32768 characters") << 32768;
    QTest::newRow("100000 characters") << 100000;
}

// The line is pasted over the selected start text, so it enters the field in one step and not as
// up to 100000 keystrokes.
void tst_Console::longLineIsSentWhole()
{
    QFETCH(int, length);
    auto [f, form, boxes] = fixture();
    QVERIFY(f.openPort());
    FormFixture::clickTab(form.PC_Main, DebugPage);
    const QByteArray line(length, 'A');
    QApplication::clipboard()->setText(QString::fromLatin1(line));
    form.Edit_TX->setFocus();
    QTest::keySequence(form.Edit_TX, QKeySequence::SelectAll);
    QTest::keySequence(form.Edit_TX, QKeySequence::Paste);
    // Separates the two places where a line could be cut: past this check, missing bytes are down
    // to the sending and not to the field.
    QCOMPARE(form.Edit_TX->text().size(), length);

    click(form.Btn_Send);

    // One byte more than the length, for the CR: 32767 characters need 32768 bytes on the wire.
    QCOMPARE(f.pty().readExactly(length + 1, 20000), line + '\r');
    QCOMPARE(boxes.count(), 0);
}

// Each row leaves out one condition and meets the other, so a row fails if its own condition is
// not looked at.
void tst_Console::nothingIsSentWithoutAPortOrALine_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty field") << true << QString();
    QTest::newRow("port closed") << false << QStringLiteral("HELP");
}

// The send log is switched on first; with it off, an empty pane would prove nothing.
void tst_Console::nothingIsSentWithoutAPortOrALine()
{
    QFETCH(bool, open);
    QFETCH(QString, typed);
    auto [f, form, boxes] = fixture();
    if (open)
        QVERIFY(f.openPort());
    FormFixture::clickTab(form.PC_Main, DebugPage);
    // Unlike in the send test, a null text is passed on here too: the start text is selected and
    // replaced by nothing, which gives the empty field.
    selectAllAndType(form.Edit_TX, typed);
    click(form.CB_TX_en);
    // The spy also catches a lamp that lit and went out again, which a look at its state
    // afterwards would miss.
    QSignalSpy txLamp(form.LED_TxD, &TLedCheck::checkedChanged);
    QVERIFY(txLamp.isValid());

    click(form.Btn_Send);

    QCOMPARE(f.written(), QByteArray());
    QCOMPARE(form.Memo_TX->lineCount(), 0);
    QCOMPARE(txLamp.count(), 0);
    QVERIFY(!form.LED_TxD->isChecked());
    QCOMPARE(boxes.count(), 0);
}

// The port is open and the field still holds its start text, so a key wired to the send button
// would really write a line.
void tst_Console::enterInTheFieldSendsNothing()
{
    auto [f, form, boxes] = fixture();
    QVERIFY(f.openPort());
    FormFixture::clickTab(form.PC_Main, DebugPage);
    click(form.Edit_TX);

    QTest::keyClick(form.Edit_TX, Qt::Key_Return);
    // Qt gives the keypad's Enter a key code of its own, apart from Return, so both are pressed.
    QTest::keyClick(form.Edit_TX, Qt::Key_Enter);

    QCOMPARE(f.written(), QByteArray());
    QVERIFY(!form.LED_TxD->isChecked());
}

// Each entry of "chunks" is written to the terminal on its own. "logged" leaves out the closing
// line that the test itself adds to every row.
void tst_Console::receivedLinesAreLoggedAsCollected_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("logged");
    QTest::newRow("one answer") << QList<QByteArray>({ "RD_ADC3=1FF\r" })
                                << QStringList({ "RD_ADC3=1FF" });
    // The LF must neither make an empty entry nor stick to the front of the next line, which the
    // test compares as well.
    QTest::newRow("CR LF ends one line")
        << QList<QByteArray>({ "RD_DDRB=3F\r\n" }) << QStringList({ "RD_DDRB=3F" });
    // Each CR here ends an empty line, and empty lines are not logged.
    QTest::newRow("CR CR alone is no line") << QList<QByteArray>({ "\r\r" }) << QStringList();
    QTest::newRow("CR CR after a line")
        << QList<QByteArray>({ "RD_DDRB=3F\r\r" }) << QStringList({ "RD_DDRB=3F" });
    QTest::newRow("two lines in one write") << QList<QByteArray>({ "RD_DDRB=3F\rRD_PORTB=01\r" })
                                            << QStringList({ "RD_DDRB=3F", "RD_PORTB=01" });
    // The first piece has no CR, so it has to be kept until "RB=3F" and its CR complete the line.
    QTest::newRow("line spread over two reads")
        << QList<QByteArray>({ "RD_DD", "RB=3F\r" }) << QStringList({ "RD_DDRB=3F" });
    // The length 15 is given because the text holds a zero byte, at which a plain C string would
    // end. The literal is split after \0, as "\03" would be read as one octal escape. Tab, zero,
    // 7F and E4 drop out, which leaves RD_DDRB=3F.
    QTest::newRow("control and high bytes dropped") << QList<QByteArray>(
        { QByteArray("RD_D\tDRB=\0"
                     "3F\x7f\xe4\r",
            15) }) << QStringList({ "RD_DDRB=3F" });
}

void tst_Console::receivedLinesAreLoggedAsCollected()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, logged);
    auto [f, form, boxes] = fixture();
    QVERIFY(f.openPort());
    FormFixture::clickTab(form.PC_Main, DebugPage);
    click(form.CB_RX_en);

    // A last line that is sure to be logged tells when the others have been handled.
    QVERIFY(f.pty().writeChunks(chunks + QList<QByteArray>({ "RD_PORTA=00\r" })));

    // The whole list is compared, so an empty or doubled entry ahead of the closing line fails as
    // well. The macro turns the event loop while it waits, and the window needs that to receive.
    QTRY_COMPARE(form.Memo_RX->lines(), logged + QStringList({ "RD_PORTA=00" }));
    QCOMPARE(form.Memo_TX->lineCount(), 0);
}

void tst_Console::aLineTakesEffectBeforeItIsLogged_data()
{
    QTest::addColumn<bool>("logReceived");
    QTest::newRow("receive log on") << true;
    QTest::newRow("receive log off") << false;
}

// Reads the log's line count at the very moment the bar for channel 3 changes, which shows the
// order of the two steps and not just their results.
void tst_Console::aLineTakesEffectBeforeItIsLogged()
{
    QFETCH(bool, logReceived);
    auto [f, form, boxes] = fixture();
    QVERIFY(f.openPort());
    FormFixture::clickTab(form.PC_Main, AdcPage);
    // Channel 3 is switched on first, as the answer below is for that channel and its display is
    // what gets checked.
    click(form.CB_A[3]);
    QVERIFY(form.CB_A[3]->isChecked());
    FormFixture::clickTab(form.PC_Main, DebugPage);
    if (logReceived)
        click(form.CB_RX_en);
    // The display in view takes its value at once; the log counts its lines in view or not.
    FormFixture::clickTab(form.PC_Main, AdcPage);
    // Stays at -1 if the bar never changes, so a missing signal is not taken for an empty log.
    qsizetype loggedWhenShown = -1;
    // Sender and receiver live in one thread, so the lambda runs inside the signal. Were the line
    // logged first, it would find 1 and not 0.
    connect(form.PB[3], &QProgressBar::valueChanged, this,
        [&] { loggedWhenShown = form.Memo_RX->lineCount(); });

    QVERIFY(f.pty().write("RD_ADC3=1FF\r"));

    // Hexadecimal 1FF is 256 + 240 + 15 = 511.
    QTRY_COMPARE(textInView(form.V_ADC[3]), QStringLiteral("511"));
    QCOMPARE(valueInView(form.PB[3]), 511);
    QCOMPARE(loggedWhenShown, 0);
    QCOMPARE(form.Memo_RX->lines(), logReceived ? QStringList({ "RD_ADC3=1FF" }) : QStringList());
}

void tst_Console::clearEmptiesOnlyItsPane_data()
{
    QTest::addColumn<bool>("sendSide");
    QTest::newRow("send side") << true;
    QTest::newRow("receive side") << false;
}

// Both logs are brought to one line each, one is cleared, and then the other log, the
// half-received line and the enable boxes are checked for side effects.
void tst_Console::clearEmptiesOnlyItsPane()
{
    QFETCH(bool, sendSide);
    auto [f, form, boxes] = fixture();
    QVERIFY(f.openPort());
    FormFixture::clickTab(form.PC_Main, DebugPage);
    click(form.CB_TX_en);
    click(form.CB_RX_en);
    click(form.Btn_Send);
    // One whole line for the receive log, then the start of a second that has no CR yet and so
    // stays in RX_Line().
    QVERIFY(f.pty().write("RD_DDRB=3F\rRD_A"));
    QTRY_COMPARE(form.RX_Line(), QByteArrayView("RD_A"));
    LogPane *cleared = sendSide ? form.Memo_TX : form.Memo_RX;
    LogPane *kept = sendSide ? form.Memo_RX : form.Memo_TX;
    const QStringList keptLines = kept->lines();
    // Without a line in the pane that is kept, the comparison after the click would pass on two
    // empty lists.
    QCOMPARE(keptLines.size(), 1);

    click(sendSide ? form.Btn_TX_CLR : form.Btn_RX_CLR);

    QCOMPARE(cleared->lineCount(), 0);
    QCOMPARE(kept->lines(), keptLines);
    // Clearing acts on the log alone; losing the collected "RD_A" would spoil the line whose end
    // is still to come.
    QCOMPARE(form.RX_Line(), QByteArrayView("RD_A"));
    QVERIFY(form.CB_TX_en->isChecked() && form.CB_RX_en->isChecked());

    // The next line starts the cleared pane anew.
    if (sendSide) {
        click(form.Btn_Send);
        QCOMPARE(cleared->lines(), QStringList({ "HELP" }));
    } else {
        // The CR completes the "RD_A" received before the clearing, so the whole line appears and
        // not an empty one.
        QVERIFY(f.pty().write("\r"));
        QTRY_COMPARE(cleared->lines(), QStringList({ "RD_A" }));
    }
}

// Nothing is typed here: the change to the Digital-IO page sends the two reads, and they pass
// through the same send log as a line from the field.
void tst_Console::programLinesAreLoggedLikeTypedOnes()
{
    auto [f, form, boxes] = fixture();
    QVERIFY(f.openPort());
    FormFixture::clickTab(form.PC_Main, DebugPage);
    click(form.CB_TX_en);

    FormFixture::clickTab(form.PC_Main, DigitalIoPage);

    const QList<QByteArray> reads = { "RD_DDRA", "RD_PORTA" };
    QCOMPARE(f.writtenLines(2), reads);
    QCOMPARE(form.Memo_TX->lines(), QStringList({ "RD_DDRA", "RD_PORTA" }));
}

// The send lamp is followed through a burst, its going out and a fresh start, then the receive
// lamp through one answer.
void tst_Console::activityLampsGoOutAfterABurst()
{
    auto [f, form, boxes] = fixture();
    QVERIFY(f.openPort());
    FormFixture::clickTab(form.PC_Main, DebugPage);
    // The receive lamp may be lit and dark again between two looks at it, so its changes are
    // recorded.
    QSignalSpy rxLamp(form.LED_RxD, &TLedCheck::checkedChanged);
    QVERIFY(rxLamp.isValid());

    click(form.Btn_Send);
    QVERIFY(form.LED_TxD->isChecked());
    PtyFixture::processEventsFor(50);
    // The second line goes out while the lamp is still lit from the first, and must leave it lit.
    click(form.Btn_Send);
    QVERIFY(form.LED_TxD->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!form.LED_TxD->isChecked(), 1000);
    // The timer has to stop with the lamp, or it would go on expiring while nothing is sent.
    QVERIFY(!form.Timer_Tx->enabled());
    // The expiry that follows the disable leaves the lamp dark; the next line lights it anew.
    PtyFixture::processEventsFor(150);
    QVERIFY(!form.LED_TxD->isChecked());
    click(form.Btn_Send);
    QVERIFY(form.LED_TxD->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!form.LED_TxD->isChecked(), 1000);
    // The three lines have waited in the terminal until now; reading them late shows that each
    // click wrote exactly one.
    QCOMPARE(f.writtenLines(3), QList<QByteArray>({ "HELP", "HELP", "HELP" }));

    QVERIFY(f.pty().write("RD_PORTA=00\r"));
    QTRY_VERIFY(rxLamp.count() >= 1);
    // The first recorded change must be to lit; a lamp that merely went dark would also have
    // raised the count.
    QCOMPARE(rxLamp.first().first().toBool(), true);
    QTRY_VERIFY_WITH_TIMEOUT(!form.LED_RxD->isChecked(), 1000);
    QVERIFY(!form.Timer_Rx->enabled());
}

// The page change wants to send two reads, as the test of the program's lines shows, yet the user
// may get just one box.
void tst_Console::refusedWriteOnAPageChangeIsReportedOnce()
{
    auto [f, form, boxes] = fixture();
    QVERIFY(f.openPort());
    FormFixture::clickTab(form.PC_Main, DebugPage);
    click(form.CB_TX_en);
    // Closes the port beneath the window, not through its controls. LED_Comport stays lit, so the
    // window still takes the port for open and tries to write.
    form.ComPort->close();
    QVERIFY(form.LED_Comport->isChecked());

    FormFixture::clickTab(form.PC_Main, DigitalIoPage);

    QTRY_COMPARE(boxes.count(), 1);
    const MessageBoxWatcher::Box box = boxes.boxes().first();
    QCOMPARE(box.title, QStringLiteral("Quorlin"));
    QVERIFY(!form.link()->lastError().isEmpty());
    QCOMPARE(box.text, form.link()->lastError());
    // The send log is on, so an empty pane means that a refused line is not logged.
    QCOMPARE(form.Memo_TX->lineCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!form.LED_TxD->isChecked(), 1000);
    // Leaves time for a late second box or log line; the first check alone would pass before it
    // came.
    PtyFixture::processEventsFor(100);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(form.Memo_TX->lineCount(), 0);
}

// A refused read must not use up its channel: the index stays where it is, so the same channel is
// asked for again.
void tst_Console::refusedWriteKeepsTheAdcChannel()
{
    auto [f, form, boxes] = fixture();
    QVERIFY(f.openPort());
    // The ticks are the test's own here.
    form.Timer_ADC->setEnabled(false);
    FormFixture::clickTab(form.PC_Main, AdcPage);
    click(form.CB_A[3]);
    click(form.CB_A[5]);
    PtyFixture::processEventsFor(100);
    // With channels 3 and 5 ticked, this tick asks for 3 and moves the index to 5, passing over 4.
    form.ADC_Index = 3;
    form.Timer_ADCTimer();
    QCOMPARE(f.writtenLines(1), QList<QByteArray>({ "RD_ADC3" }));
    QCOMPARE(form.ADC_Index, 5);

    form.ComPort->close();
    form.Timer_ADCTimer();

    // Compared without waiting, so the box has to be raised within the tick itself.
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.boxes().first().text, form.link()->lastError());
    QCOMPARE(form.ADC_Index, 5);
}

// The save is held halfway, and two more answers must be logged and displayed meanwhile. The file
// must still hold the lines as they stood when the save began.
void tst_Console::receivingGoesOnWhileALogIsSaved()
{
    auto [f, form, boxes] = fixture();
    QVERIFY(f.openPort());
    FormFixture::clickTab(form.PC_Main, DebugPage);
    click(form.CB_RX_en);
    // Megabytes of answers, so that the save still has blocks to write when it is held.
    QByteArray answers;
    QStringList before;
    for (int i = 0; i < 200000; ++i) {
        // The remainder keeps the channel to one digit, 0 to 7. Each line has 11 characters, so
        // with its line end the file comes to 200000 * 12 = 2400000 bytes.
        const QByteArray line = "RD_ADC" + QByteArray::number(i % 8) + "=1FF";
        answers += line + '\r';
        before.append(QString::fromLatin1(line));
    }
    QVERIFY(f.pty().write(answers));
    QTRY_COMPARE(form.Memo_RX->lineCount(), before.size());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Empfangs-Puffer.txt"));
    // Set up before saveLines(), so that the save cannot run through before there is anything to
    // hold it.
    HeldSave held(*form.Memo_RX);

    QVERIFY(form.Memo_RX->saveLines(path));
    QVERIFY(held.reached());
    QVERIFY(f.pty().write("RD_PORTA=01\rRD_PORTA=02\r"));
    // Reached while the save is still held, which would be impossible if saving blocked the
    // window's thread.
    QTRY_COMPARE(form.Memo_RX->lineCount(), before.size() + 2);
    QCOMPARE(textInView(form.V_IO[0]), QStringLiteral("02"));
    // The release has to come before waitForSaved(), which would otherwise wait for a save that is
    // being held.
    held.release();
    form.Memo_RX->waitForSaved();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The two later lines are missing on purpose, and the last line ends with a line feed like the
    // others.
    QCOMPARE(file.readAll(), (before.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLatin1());
    QCOMPARE(boxes.count(), 0);
}

void tst_Console::failedLogSaveIsReportedInOneBox_data()
{
    QTest::addColumn<bool>("receiveLog");
    QTest::newRow("send log") << false;
    QTest::newRow("receive log") << true;
}

// No port is opened, as saving a log does not depend on one.
void tst_Console::failedLogSaveIsReportedInOneBox()
{
    QFETCH(bool, receiveLog);
    auto [f, form, boxes] = fixture();
    LogPane *memo = receiveLog ? form.Memo_RX : form.Memo_TX;
    memo->appendLine(QStringLiteral("HELP"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder "missing" is never created, so the file cannot be created either.
    const QString path = dir.filePath(QStringLiteral("missing/log.txt"));

    // True just means that the save has started; its failure comes later, as the outcome.
    QVERIFY(memo->saveLines(path));
    // The outcome is handled at once, the box included; the watcher closes it.
    memo->waitForSaved();
    PtyFixture::processEventsFor(50);

    QCOMPARE(boxes.count(), 1);
    const MessageBoxWatcher::Box box = boxes.boxes().first();
    QCOMPARE(box.title, QStringLiteral("Quorlin"));
    QCOMPARE(box.text, QStringLiteral("Error : Protokoll konnte nicht gespeichert werden"));
    QVERIFY2(
        box.informativeText.startsWith(QStringLiteral("Die Datei %1 kann nicht angelegt werden")
                                           .arg(QDir::toNativeSeparators(path))),
        qPrintable(box.informativeText));
    // The failed save must leave neither the missing folder nor a partial file behind.
    QVERIFY(QDir(dir.path()).isEmpty());
}

// Makes the second failure arrive while the box of the first is open; neither may be lost, and
// they must be told in that order.
void tst_Console::failedSavesOfBothLogsAreEachReported()
{
    auto [f, form, boxes] = fixture();
    form.Memo_TX->appendLine(QStringLiteral("HELP"));
    form.Memo_RX->appendLine(QStringLiteral("RD_ADC3=1FF"));
    // Held by pointer so that the folder can be deleted in the middle of the test.
    auto sendDir = std::make_unique<QTemporaryDir>();
    QVERIFY(sendDir->isValid());
    const QString sendPath = sendDir->filePath(QStringLiteral("Sende-Puffer.txt"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString receivePath = dir.filePath(QStringLiteral("missing/Empfangs-Puffer.txt"));
    HeldSave held(*form.Memo_TX);
    QVERIFY(form.Memo_TX->saveLines(sendPath));
    QVERIFY(held.reached());

    // The send log's save fails behind the box of the receive log's: its folder has gone
    // before the file could take its name.
    bool sendFailed = false;
    // Handed over before the receive log is saved, because the box it waits for opens during that
    // save's waitForSaved().
    boxes.whileNextBoxIsOpen([&] {
        // The order matters: were the save released before the folder is gone, it could still
        // succeed.
        sendDir.reset();
        held.release();
        form.Memo_TX->waitForSaved();
        sendFailed = true;
    });
    QVERIFY(form.Memo_RX->saveLines(receivePath));
    form.Memo_RX->waitForSaved();
    PtyFixture::processEventsFor(50);

    // Shows that the steps behind the first box ran to their end; the number of boxes alone would
    // not tell why one is missing.
    QVERIFY(sendFailed);
    QCOMPARE(boxes.count(), 2);
    const QList<MessageBoxWatcher::Box> shown = boxes.boxes();
    for (const MessageBoxWatcher::Box &box : shown)
        QCOMPARE(box.text, QStringLiteral("Error : Protokoll konnte nicht gespeichert werden"));
    QVERIFY2(shown[0].informativeText.contains(QDir::toNativeSeparators(receivePath)),
        qPrintable(shown[0].informativeText));
    QVERIFY2(shown[1].informativeText.contains(QDir::toNativeSeparators(sendPath)),
        qPrintable(shown[1].informativeText));
}

void tst_Console::saveRunningAsTheWindowClosesEndsAndIsTold_data()
{
    QTest::addColumn<bool>("folderGoes");
    QTest::newRow("saved") << false;
    QTest::newRow("its folder goes before the file takes its name") << true;
}

// The save is let go but not waited for, so closing the window has to see it through and report a
// failure without a box.
void tst_Console::saveRunningAsTheWindowClosesEndsAndIsTold()
{
    QFETCH(bool, folderGoes);
    auto [f, form, boxes] = fixture();
    form.Memo_RX->appendLine(QStringLiteral("RD_ADC3=1FF"));
    auto dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    const QString path = dir->filePath(QStringLiteral("Empfangs-Puffer.txt"));
    HeldSave held(*form.Memo_RX);
    QVERIFY(form.Memo_RX->saveLines(path));
    QVERIFY(held.reached());
    if (folderGoes)
        dir.reset();
    held.release();

    // The window closes before its event loop hears how the save ended.
    if (folderGoes) {
        // Set before the window closes, as the message comes during the closing. An expected
        // message that never arrives fails the test too.
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("^Error : Protokoll konnte nicht gespeichert "
                                              "werden\\n.*Empfangs-Puffer\\.txt")));
    } else {
        // The pattern matches any warning with text in it, so a save that succeeds has to end
        // silently.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    }
    // The file is read straight after this, so the closing must not return before the save has
    // ended.
    m_case.drop();
    if (!folderGoes) {
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("RD_ADC3=1FF\n"));
    }
}

void tst_Console::failedSaveBehindABoxIsToldWhenTheProgramEnds()
{
    // This test's own event loops carry on afterwards, whatever it found: a loop run to its
    // end lets later ones run again.
    const auto carryOn = qScopeGuard([] {
        // Queued before exec(), so the loop finds its exit waiting and ends at once.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    });
    auto [f, form, boxes] = fixture();
    QVERIFY(f.openPort());
    form.Memo_RX->appendLine(QStringLiteral("RD_ADC3=1FF"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("missing/Empfangs-Puffer.txt"));

    // Behind the box of the lost connection the save fails, and then the program is asked to
    // end (SIGTERM at a logout ends the event loops as this does): no box can be shown any
    // more, so the failure that waited for one goes to standard error.
    bool ended = false;
    // A save that does not start leaves "ended" false, and the wait further down then fails.
    boxes.whileNextBoxIsOpen([&] {
        if (!form.Memo_RX->saveLines(path))
            return;
        // The save has to have failed before the exit, so that its report is already waiting
        // behind the open box.
        form.Memo_RX->waitForSaved();
        QCoreApplication::exit(0);
        ended = true;
    });
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral(
            "^Error : Protokoll konnte nicht gespeichert werden\\n.*Empfangs-Puffer\\.txt")));
    // Hanging up the terminal's other end is what the window sees as a lost connection, and that
    // raises the box the steps above wait for.
    f.pty().closeMaster();
    QVERIFY(QTest::qWaitFor([&] { return ended; }, 3000));
    PtyFixture::processEventsFor(50);
    // The one box is that of the connection; a second would mean that the failed save was shown
    // and not written to standard error.
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.boxes().first().text, QStringLiteral("Error : Verbindung zu COM3 verloren"));
}

// Supplies main() with a QApplication. The moc output is included below because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(tst_Console)
#include "tst_console.moc"
