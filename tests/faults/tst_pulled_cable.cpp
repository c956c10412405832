// A cable pulled while the ADC page polls every 25 ms with both logs on: the loss is reported
// once, the port ends closed, nothing more is sent, the process goes idle, and "Open" works
// again once the device is back. The far end is the test's own pseudo-terminal or the board
// simulator unplugging itself.

#include "support/form_fixture.h"
#include "support/in_view.h"
#include "support/process_cpu.h"
#include "support/typing.h"
#include "ui/main_pages.h"

#include "controls/combo_list.h"
#include "controls/led_check.h"
#include "controls/log_pane.h"
#include "serial/com_port.h"
#include "timer/prec_timer.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <time.h>

using namespace Quorlin;

namespace {

// The simulator's COM number; the window's fixture holds COM1.
constexpr int BoardCom = 7;

// Both logs on, all eight channels checked and "25ms" typed into the interval list, as a user
// does it; the page "ADC" is left in front.
void pollEveryChannel(TForm1 &form)
{
    FormFixture::clickTab(form.PC_Main, DebugPage);
    QTest::mouseClick(form.CB_TX_en, Qt::LeftButton);
    QTest::mouseClick(form.CB_RX_en, Qt::LeftButton);
    QVERIFY(form.CB_TX_en->isChecked() && form.CB_RX_en->isChecked());
    FormFixture::clickTab(form.PC_Main, AdcPage);
    for (QCheckBox *box : form.CB_A)
        QTest::mouseClick(box, Qt::LeftButton);
    selectAllAndType(form.CB_ADC_Speed->lineEdit(), QStringLiteral("25ms"));
    QCOMPARE(form.Timer_ADC->interval(), 25);
    QCOMPARE(form.PC_Main->currentIndex(), AdcPage);
}

// Opens a COM name from the page "COM-Settings" and goes back to the page "ADC".
void openFromSettings(TForm1 &form, const QString &comName)
{
    FormFixture::clickTab(form.PC_Main, ComSettingsPage);
    form.CB_ComPort->setItemIndex(form.CB_ComPort->findText(comName));
    QTest::mouseClick(form.Btn_ComOpen, Qt::LeftButton);
    FormFixture::clickTab(form.PC_Main, AdcPage);
}

// After the far end went away: one box naming the port, the port closed and shown closed, no
// send attempted in the second that follows (the TxD lamp would light for one), and the
// process idle over that second.
void verifyLost(TForm1 &form, const MessageBoxWatcher &boxes, const QString &comName)
{
    // Generous: the simulator may unplug many seconds after its answers were seen.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, 60000);
    const MessageBoxWatcher::Box box = boxes.boxes().first();
    QVERIFY2((box.text + box.informativeText).contains(comName), qPrintable(box.text));
    QVERIFY(!form.LED_Comport->isChecked());
    QVERIFY(!form.ComPort->connected());
    QCOMPARE(form.StatusPanels[0]->text(), QStringLiteral("Comport = closed"));
    QTRY_VERIFY(!form.LED_TxD->isChecked());

    QSignalSpy txLamp(form.LED_TxD, &TLedCheck::checkedChanged);
    QVERIFY(txLamp.isValid());
    const qsizetype logged = form.Memo_TX->lineCount();
    const double cpuBefore = processCpuSeconds();
    PtyFixture::processEventsFor(1000);
    const double cpu = processCpuSeconds() - cpuBefore;

    QVERIFY2(cpu < 0.2, qPrintable(QStringLiteral("%1 s of CPU in the second after").arg(cpu)));
    QCOMPARE(txLamp.count(), 0);
    QCOMPARE(form.Memo_TX->lineCount(), logged);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(form.PC_Main->currentIndex(), AdcPage);
}

// The simulator on BoardCom, started with the process's environment (its runtime folder
// included) and waited for until it offers the port.
bool startBoard(QProcess &board, const QStringList &extra = {})
{
    board.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    board.setProgram(QStringLiteral(QUORLIN_BOARD_BIN));
    // The simulator goes when we go, also when we crash or are killed.
    board.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    board.setArguments(QStringList { QStringLiteral("--com"), QString::number(BoardCom) } + extra);
    board.start();
    if (!board.waitForStarted(5000))
        return false;
    const QByteArray offered = QByteArrayLiteral("COM") + QByteArray::number(BoardCom) + " ->";
    QByteArray out;
    QDeadlineTimer deadline(10000);
    while (!out.contains(offered) && !deadline.hasExpired()) {
        if (!board.waitForReadyRead(100) && board.state() != QProcess::Running)
            return false;
        out += board.readAllStandardOutput();
    }
    return out.contains(offered);
}

} // namespace

class tst_PulledCable : public QObject
{
    Q_OBJECT

private slots:
    void farEndClosesWhilePolling();
    void simulatorUnplugsWhilePolling();
    void writeIntoThePulledCableIsToldAsTheLoss();
};

void tst_PulledCable::farEndClosesWhilePolling()
{
    FormFixture f(1);
    if (!f.isValid())
        QSKIP(qPrintable(f.pty().error()));
    MessageBoxWatcher boxes;
    TForm1 &form = f.form();
    pollEveryChannel(form);
    QVERIFY(!QTest::currentTestFailed());
    openFromSettings(form, f.pty().comName());
    QVERIFY(form.LED_Comport->isChecked());
    const QList<QByteArray> polled = f.writtenLines(3);
    QCOMPARE(polled.size(), 3);
    QVERIFY(polled.first().startsWith("RD_ADC"));
    QVERIFY(f.pty().write("RD_ADC5=200\r"));
    QTRY_COMPARE(textInView(form.V_ADC[5]), QStringLiteral("512"));
    // The polls read before the pull are not writes after it: on a slow run more of them
    // than the three taken wait unread.
    f.written(0);

    f.pty().closeMaster();

    verifyLost(form, boxes, f.pty().comName());
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(f.pty().reopen());
    QCOMPARE(f.written(200), QByteArray());

    openFromSettings(form, f.pty().comName());
    QVERIFY(form.LED_Comport->isChecked());
    QCOMPARE(form.StatusPanels[0]->text(), QStringLiteral("Comport = COM1 / 115200 bd"));
    const QList<QByteArray> again = f.writtenLines(1);
    QCOMPARE(again.size(), 1);
    QVERIFY(again.first().startsWith("RD_ADC"));
    QCOMPARE(boxes.count(), 1);
}

void tst_PulledCable::simulatorUnplugsWhilePolling()
{
    const QString comName = QStringLiteral("COM%1").arg(BoardCom);
    // The simulator unplugs a set time after it starts, and the window must have opened it and
    // had answers by then. A busy machine may take longer than a second for that; the run is
    // then made afresh with the simulator given twice as long.
    std::unique_ptr<FormFixture> f;
    std::unique_ptr<MessageBoxWatcher> watcher;
    std::unique_ptr<QProcess> board;
    for (int seconds = 1;; seconds *= 2) {
        if (board)
            board->waitForFinished(60000);
        board.reset();
        watcher.reset();
        f.reset();
        f = std::make_unique<FormFixture>(1);
        if (!f->isValid())
            QSKIP(qPrintable(f->pty().error()));
        watcher = std::make_unique<MessageBoxWatcher>();
        pollEveryChannel(f->form());
        QVERIFY(!QTest::currentTestFailed());
        board = std::make_unique<QProcess>();
        QVERIFY2(startBoard(*board, { QStringLiteral("--unplug-after"), QString::number(seconds) }),
            qPrintable(board->readAllStandardError()));
        openFromSettings(f->form(), comName);
        const LogPane *received = f->form().Memo_RX;
        if (f->form().LED_Comport->isChecked()
            && QTest::qWaitFor([received] { return received->lineCount() >= 3; }))
            break;
        QVERIFY2(seconds < 32, "no three answers came before the simulator unplugged");
    }
    TForm1 &form = f->form();
    const MessageBoxWatcher &boxes = *watcher;
    QVERIFY(form.Memo_RX->line(0).startsWith(QLatin1String("RD_ADC")));

    verifyLost(form, boxes, comName);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(board->state() == QProcess::NotRunning || board->waitForFinished(5000));
    QCOMPARE(board->exitStatus(), QProcess::NormalExit);
    QCOMPARE(board->exitCode(), 0);

    QProcess back;
    QVERIFY2(startBoard(back), qPrintable(back.readAllStandardError()));
    const qsizetype answered = form.Memo_RX->lineCount();
    openFromSettings(form, comName);
    QVERIFY(form.LED_Comport->isChecked());
    QCOMPARE(form.StatusPanels[0]->text(), QStringLiteral("Comport = %1 / 115200 bd").arg(comName));
    QTRY_VERIFY(form.Memo_RX->lineCount() > answered);
    QCOMPARE(boxes.count(), 1);
    form.ComPort->close();
    back.terminate();
    QVERIFY(back.waitForFinished(5000));
}

void tst_PulledCable::writeIntoThePulledCableIsToldAsTheLoss()
{
    FormFixture f(1);
    if (!f.isValid())
        QSKIP(qPrintable(f.pty().error()));
    MessageBoxWatcher boxes;
    TForm1 &form = f.form();
    QVERIFY(f.openPort());
    FormFixture::clickTab(form.PC_Main, AdcPage);

    // A line written before the window has seen the hang-up fails; that failure is the loss,
    // told once by the loss box, not first by a box of its own.
    f.pty().closeMaster();
    QCOMPARE(form.sendV24("RD_ADC0"), TForm1::SendResult::Failed);
    verifyLost(form, boxes, f.pty().comName());
    QCOMPARE(boxes.boxes().first().text, QStringLiteral("Error : Verbindung zu COM1 verloren"));
}

QTEST_MAIN(tst_PulledCable)
#include "tst_pulled_cable.moc"
