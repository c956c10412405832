// Opening and closing the port from the page "COM-Settings": the status text, the port lamp,
// the one failure message, the line settings, and a device that goes away while polling.

#include "support/form_fixture.h"
#include "support/require_pty.h"
#include "ui/main_pages.h"

#include "controls/combo_list.h"
#include "controls/led_check.h"
#include "controls/log_pane.h"
#include "serial/com_port.h"
#include "serial/tty_device.h"
#include "timer/prec_timer.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Quorlin;

namespace {

// The window's exact text for a failed open, compared with equality, so a change of wording in the
// window has to be made here too.
const QString OpenFailure = QStringLiteral("Error : Port konnte nicht geöffnet werden");
// Text of the first status panel whenever no port is open: after a failed open, after "Close" and
// after a lost device.
const QString Closed = QStringLiteral("Comport = closed");

QString panel0(TForm1 &form)
{
    return form.StatusPanels[0]->text();
}

// Picks the port and baud entries from their drop-downs and clicks "Open".
void openWith(TForm1 &form, int portEntry, int baudEntry)
{
    // Entries count from zero, so port entry 2 is COM3 and baud entry 1 is 9600 bd. Nothing is
    // checked here: whether the open worked is for the caller to test.
    FormFixture::pickEntry(form.CB_ComPort, portEntry);
    FormFixture::pickEntry(form.CB_Baud, baudEntry);
    QTest::mouseClick(form.Btn_ComOpen, Qt::LeftButton);
}

// Whether nothing holds the device of a COM name any more.
bool portIsFree(const QString &comName)
{
    // Tries a real open through a second port object. False can also mean that the name leads to
    // no device, so ask only for names whose pseudo-terminal is still there.
    TComPortN probe;
    probe.setPort(comName);
    return probe.open();
}

// The one box a failed open shows, saying under its text (among other things) each of says:
// the system's reason where the system refused, and in German which device was tried.
void verifyOpenFailureBox(const MessageBoxWatcher &boxes, const QStringList &says)
{
    // Wait for the box before calling this, because the count is compared once, without retrying.
    // The check also guards first() below against an empty list. A failed check leaves only this
    // function; the calling test runs on.
    QCOMPARE(boxes.count(), 1);
    const MessageBoxWatcher::Box box = boxes.boxes().first();
    QCOMPARE(box.title, QStringLiteral("Quorlin"));
    QCOMPARE(box.text, OpenFailure);
    QCOMPARE(box.buttonCount, 1);
    QVERIFY(!box.buttonIcons);
    for (const QString &part : says) {
        // Every string contains the empty one, so an empty errorString() from the caller would
        // otherwise pass the next check unnoticed.
        QVERIFY(!part.isEmpty());
        QVERIFY2(box.informativeText.contains(part),
            qPrintable(part + QStringLiteral(" not in:\n") + box.informativeText));
    }
    // One language: the port's English for a lock taken by another program, and the old
    // English hint, stay out.
    QVERIFY2(
        !box.informativeText.contains(TtyDevice::LockFailure), qPrintable(box.informativeText));
    QVERIFY2(!box.informativeText.contains(QLatin1String("the group that owns")),
        qPrintable(box.informativeText));
}

// A style that puts icons on the buttons of dialogs, as some desktop styles do.
class IconButtonStyle : public QProxyStyle
{
public:
    // Answers 1 for the one hint that gives dialog buttons their icons and passes all other hints
    // to the base style, so nothing else about the look changes.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
        QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// Drives the window as a user does, by picking entries, typing and clicking, and checks the
// outcome from several sides: the status panel, the lamp, the port object, the boxes shown and the
// pseudo-terminal's own line settings. QTest runs init() and cleanup() around each test and around
// each row of a _data function, so no port, half-read line or box count passes from one row to the
// next.
class tst_PortConnection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openingAFreePortShowsItInTheStatusLine();
    void openingAnAbsentDeviceFailsOnce();
    void openingAgainReopensWithTheNewChoice();
    void openingAgainWithAFailingChoiceLeavesNoPortOpen();
    void openingAgainEndsTheUnfinishedLineWithItsRest_data();
    void openingAgainEndsTheUnfinishedLineWithItsRest();
    void closeEndsTheConnection_data();
    void closeEndsTheConnection();
    void typedPortNameCountsOnlyThroughItsEntry_data();
    void typedPortNameCountsOnlyThroughItsEntry();
    void typedBaudTextKeepsTheRateAndShowsTheText();
    void baudEntriesSetTheLineByPosition_data();
    void baudEntriesSetTheLineByPosition();
    void lostDeviceIsReportedOnceAndClosesThePort_data();
    void lostDeviceIsReportedOnceAndClosesThePort();
    void failureBoxSaysWhatWasTried_data();
    void failureBoxSaysWhatWasTried();
    void failureBoxButtonHasNoIcon();

private:
    // A fresh window beside a pseudo-terminal linked as COM3, and the boxes it shows.
    FormCase::Parts fixture() { return m_case.parts(); }

    // Kept as a member because init() fills it, the test reads it through fixture() and cleanup()
    // empties it.
    FormCase m_case;
};

void tst_PortConnection::init()
{
    // The 3 makes the device COM3, which is why the tests pick port entry 2 to reach it.
    m_case.make(3);
    REQUIRE_PTY(m_case.pty());
}

void tst_PortConnection::cleanup()
{
    m_case.drop();
}

void tst_PortConnection::openingAFreePortShowsItInTheStatusLine()
{
    auto [f, form, boxes] = fixture();

    openWith(form, 2, 1);

    QCOMPARE(panel0(form), QStringLiteral("Comport = COM3 / 9600 bd"));
    // Lamp and port object are checked separately, since the lamp is only a display and could
    // disagree with the port.
    QVERIFY(form.LED_Comport->isChecked());
    QVERIFY(form.ComPort->connected());
    QCOMPARE(boxes.count(), 0);
}

void tst_PortConnection::openingAnAbsentDeviceFailsOnce()
{
    auto [f, form, boxes] = fixture();
    PtyFixture gone(7);
    REQUIRE_PTY(gone);
    // Closing the master takes the terminal away but leaves the link for COM7, so the name leads
    // to a device that does not exist. The text expected below depends on that: it names both the
    // link and its missing target.
    gone.closeMaster();

    openWith(form, 6, 1);

    QTRY_COMPARE(boxes.count(), 1);
    verifyOpenFailureBox(boxes,
        { form.ComPort->errorString(),
            QStringLiteral("COM7 ist die Verknüpfung %1 auf %2, dieses Gerät gibt es nicht.")
                .arg(gone.linkPath(), gone.slavePath()) });
    // The lamp must not stay lit from the click that asked for the open.
    QVERIFY(!form.LED_Comport->isChecked());
    QVERIFY(!form.ComPort->connected());
    QCOMPARE(panel0(form), Closed);
    // Closing the box activates nothing: the failed choices and the page stay.
    QCOMPARE(form.CB_ComPort->currentText(), QStringLiteral("COM7"));
    QCOMPARE(form.CB_Baud->currentText(), QStringLiteral("9600 bd"));
    QCOMPARE(form.PC_Main->currentIndex(), 0);
    // Runs the event loop for another 100 ms, so that a second box arriving late would still be
    // counted.
    PtyFixture::processEventsFor(100);
    QCOMPARE(boxes.count(), 1);
}

void tst_PortConnection::openingAgainReopensWithTheNewChoice()
{
    auto [f, form, boxes] = fixture();
    PtyFixture other(4);
    REQUIRE_PTY(other);
    // The first connection uses COM3 at 9600 bd; the second open below changes both port and rate,
    // so neither can pass by being left over.
    openWith(form, 2, 1);
    QVERIFY(form.LED_Comport->isChecked());
    QVERIFY(f.pty().write("RD_A"));
    // Waits until the unfinished line has been read, so that the later check shows it was kept
    // across the reopening and did not merely arrive late.
    QTRY_COMPARE(form.RX_Line(), QByteArrayView("RD_A"));
    // Created after the first open, so the lamp's first switching on is not counted. Only changes
    // during the reopening are.
    QSignalSpy lamp(form.LED_Comport, &TLedCheck::checkedChanged);
    QVERIFY(lamp.isValid());

    openWith(form, 3, 5);

    QCOMPARE(panel0(form), QStringLiteral("Comport = COM4 / 57600 bd"));
    QVERIFY(form.LED_Comport->isChecked());
    // The lamp stays lit throughout: going off and on again while the ports are swapped would give
    // a count of 2.
    QCOMPARE(lamp.count(), 0);
    // Read from the terminal itself, so the rate has to reach the device and not just the status
    // text.
    QCOMPARE(other.lineSettings().baud, 57600);
    // COM3 can be opened by another port object only if the window let go of it when it moved to
    // COM4.
    QVERIFY(portIsFree(QStringLiteral("COM3")));
    QCOMPARE(form.RX_Line(), QByteArrayView("RD_A"));
    QCOMPARE(boxes.count(), 0);
}

void tst_PortConnection::openingAgainWithAFailingChoiceLeavesNoPortOpen()
{
    auto [f, form, boxes] = fixture();
    PtyFixture gone(7);
    REQUIRE_PTY(gone);
    gone.closeMaster();
    openWith(form, 2, 6);
    QVERIFY(form.LED_Comport->isChecked());

    // Only the port is changed; the baud choice from the first open stays.
    FormFixture::pickEntry(form.CB_ComPort, 6);
    QTest::mouseClick(form.Btn_ComOpen, Qt::LeftButton);

    QTRY_COMPARE(boxes.count(), 1);
    verifyOpenFailureBox(
        boxes, { form.ComPort->errorString(), QStringLiteral("COM7 ist die Verknüpfung") });
    QVERIFY(!form.LED_Comport->isChecked());
    QVERIFY(!form.ComPort->connected());
    QCOMPARE(panel0(form), Closed);
    // The old connection is given up even though the new one fails; there is no falling back to
    // COM3.
    QVERIFY(portIsFree(QStringLiteral("COM3")));
}

void tst_PortConnection::openingAgainEndsTheUnfinishedLineWithItsRest_data()
{
    // The line is cut in up to three pieces: head is read before the reopening, held waits unread
    // in the device during it, and after is written once the port is open again. The values are
    // hexadecimal on the line and decimal in the fields: 1FF shows as 511 and 200 as 512. In the
    // first row channel 4 gets no answer and shows 0.
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<QStringList>("shown");
    // The rest arrives once the port is open again and ends the line.
    QTest::newRow("rest after the open")
        << QByteArray("RD_ADC3=") << QByteArray() << QByteArray("1FF\r")
        << QStringList { "RD_ADC3=1FF" } << QStringList { "511", "0" };
    // The device held the rest, with the head of the next answer, while the port was opened
    // again: read after the open, it ends the line kept, and no head meets another's tail
    // (which would make a valid line of the wrong channel).
    QTest::newRow("rest held, a tail follows")
        << QByteArray("RD_ADC3=") << QByteArray("1FF\rRD_ADC4=") << QByteArray("200\r")
        << QStringList { "RD_ADC3=1FF", "RD_ADC4=200" } << QStringList { "511", "512" };
    // Here the cut falls inside the command word. If the held bytes were dropped, RD_AD would join
    // the next answer to RD_ADRD_ADC4=200, and neither expected line would be logged.
    QTest::newRow("rest held, an answer follows")
        << QByteArray("RD_AD") << QByteArray("C3=1FF\r") << QByteArray("RD_ADC4=200\r")
        << QStringList { "RD_ADC3=1FF", "RD_ADC4=200" } << QStringList { "511", "512" };
}

void tst_PortConnection::openingAgainEndsTheUnfinishedLineWithItsRest()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, held);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, logged);
    QFETCH(QStringList, shown);
    auto [f, form, boxes] = fixture();
    // Set directly and not clicked, so the ADC page stays out of view until the end of the test.
    // Channels 3 and 4 are the two whose fields are compared there.
    form.CB_RX_en->setChecked(true);
    form.CB_A[3]->setChecked(true);
    form.CB_A[4]->setChecked(true);
    openWith(form, 2, 6);
    QVERIFY(form.LED_Comport->isChecked());
    QVERIFY(f.pty().write(head));
    // The head must be in the window's buffer before anything else is written, or it would count
    // among the bytes held by the device.
    QTRY_COMPARE(form.RX_Line(), QByteArrayView(head));
    PtyFixture::processEventsFor(50);
    if (!held.isEmpty()) {
        // Held by the device, unread: the event loop does not run until "Open" is pressed.
        QVERIFY(f.pty().write(held));
        // A second descriptor on the same terminal, used only to ask how much is waiting. O_NOCTTY
        // keeps the terminal from becoming this process's controlling terminal, and O_NONBLOCK
        // keeps the open from waiting.
        const int fd = ::open(
            QFile::encodeName(f.pty().slavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        // Closes the descriptor at the end of this block, before "Open" is pressed, and also when
        // a check in between fails and returns early.
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        int waiting = 0;
        // Bytes written to the master may take a moment to reach the other side, so this polls for
        // up to 500 times 2 ms, about a second.
        for (int tries = 0; tries < 500 && waiting < held.size(); ++tries) {
            // qSleep() does not run the event loop, whereas qWait() would, and the window could
            // then read the bytes that are meant to stay in the device.
            QTest::qSleep(2);
            QVERIFY(::ioctl(fd, FIONREAD, &waiting) == 0);
        }
        // An exact match shows that the window has taken none of the held bytes. For
        // "1FF\rRD_ADC4=" that is 12.
        QCOMPARE(waiting, int(held.size()));
    }

    QTest::mouseClick(form.Btn_ComOpen, Qt::LeftButton);

    QVERIFY(form.LED_Comport->isChecked());
    QVERIFY(f.pty().write(after));
    QTRY_COMPARE(form.Memo_RX->lines(), logged);
    // In each row the last piece ends with a carriage return, so no unfinished text may remain.
    QVERIFY(form.RX_Line().isEmpty());
    // The fields take their values when they come into view.
    FormFixture::clickTab(form.PC_Main, AdcPage);
    QTRY_COMPARE(QStringList({ form.V_ADC[3]->text(), form.V_ADC[4]->text() }), shown);
    QCOMPARE(boxes.count(), 0);
}

void tst_PortConnection::closeEndsTheConnection_data()
{
    QTest::addColumn<bool>("openFirst");
    QTest::newRow("port open") << true;
    QTest::newRow("no port open") << false;
}

void tst_PortConnection::closeEndsTheConnection()
{
    QFETCH(bool, openFirst);
    auto [f, form, boxes] = fixture();
    // Both rows start with an open port and an unfinished line; the second row then loses the port
    // through a failed open.
    openWith(form, 2, 6);
    QVERIFY(form.LED_Comport->isChecked());
    QVERIFY(f.pty().write("RD_PO"));
    QTRY_COMPARE(form.RX_Line(), QByteArrayView("RD_PO"));
    if (!openFirst) {
        // An open that fails leaves no port open and the unfinished line as it was.
        FormFixture::typeInto(form.CB_ComPort, QStringLiteral("COM21"));
        QTest::mouseClick(form.Btn_ComOpen, Qt::LeftButton);
        QTRY_COMPARE(boxes.count(), 1);
        QVERIFY(!form.LED_Comport->isChecked());
        QCOMPARE(form.RX_Line(), QByteArrayView("RD_PO"));
    }
    // Zero in the first row and one in the second, where the failed open has already shown its
    // box. Closing must add none in either case.
    const int boxesBefore = boxes.count();

    QTest::mouseClick(form.Btn_ComCLose, Qt::LeftButton);

    QCOMPARE(panel0(form), Closed);
    QVERIFY(!form.LED_Comport->isChecked());
    // "Close" drops the unfinished line, unlike a failed open or a reopening, which keep it. It
    // does so even when no port was open.
    QVERIFY(form.RX_Line().isEmpty());
    QVERIFY(!form.ComPort->connected());
    QVERIFY(portIsFree(f.pty().comName()));
    PtyFixture::processEventsFor(50);
    QCOMPARE(boxes.count(), boxesBefore);
}

void tst_PortConnection::typedPortNameCountsOnlyThroughItsEntry_data()
{
    // An empty "opened" means the text must be refused; otherwise it is the list's own spelling of
    // the name that must reach the port.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("opened");
    // The fixture's device is linked as COM1 as well: a typed name that slipped through to
    // it, or to a path built from it, would open.
    QTest::newRow("beyond the list") << "COM21" << QString();
    QTest::newRow("relative path") << "../COM1" << QString();
    QTest::newRow("device path") << "/dev/ttyS0" << QString();
    QTest::newRow("entry followed by a path") << "COM1/../../etc/passwd" << QString();
    // Matching ignores case, but the port gets COM1 as the list writes it.
    QTest::newRow("lower case") << "com1"
                                << "COM1";
    QTest::newRow("prefix completes to the first entry") << "COM"
                                                         << "COM1";
    // Return picks the entry itself, whose name is the list's, not the typed one.
    QTest::newRow("Return after the entry picks it") << "COM1\n"
                                                     << "COM1";
}

void tst_PortConnection::typedPortNameCountsOnlyThroughItsEntry()
{
    QFETCH(QString, typed);
    QFETCH(QString, opened);
    auto [f, form, boxes] = fixture();
    QVERIFY(f.pty().addLink(1));

    FormFixture::typeInto(form.CB_ComPort, typed);
    QTest::mouseClick(form.Btn_ComOpen, Qt::LeftButton);

    // For refused text the port's name must be empty, which shows that the typed text was not
    // handed on, even as an attempt.
    QCOMPARE(form.ComPort->port(), opened);
    if (opened.isEmpty()) {
        QTRY_COMPARE(boxes.count(), 1);
        // The text as typed, which no longer reaches the port.
        verifyOpenFailureBox(
            boxes, { QStringLiteral("„%1“ ist kein Portname (COM1 bis COM20).").arg(typed) });
        QVERIFY(!form.LED_Comport->isChecked());
        QVERIFY(!form.ComPort->connected());
        QCOMPARE(panel0(form), Closed);
        // The device is reachable as both COM1 and COM3, so being able to open it as COM3 shows
        // that it was not taken through the COM1 link either.
        QVERIFY(portIsFree(f.pty().comName()));
    } else {
        // No baud entry is picked in this test, so 115200 bd is the choice the window starts with.
        QCOMPARE(panel0(form), QStringLiteral("Comport = %1 / 115200 bd").arg(opened));
        QVERIFY(form.LED_Comport->isChecked());
        QCOMPARE(boxes.count(), 0);
    }
}

void tst_PortConnection::typedBaudTextKeepsTheRateAndShowsTheText()
{
    auto [f, form, boxes] = fixture();
    openWith(form, 2, 1);
    // Confirms the starting rate, so that 9600 at the end means kept and not merely found there.
    QCOMPARE(f.pty().lineSettings().baud, 9600);

    FormFixture::typeInto(form.CB_Baud, QStringLiteral("fast"));
    // Typed text that matches no entry has index -1, so there is no position from which a new rate
    // could be taken.
    QCOMPARE(form.CB_Baud->itemIndex(), -1);
    QTest::mouseClick(form.Btn_ComOpen, Qt::LeftButton);

    QVERIFY(form.LED_Comport->isChecked());
    // The panel repeats the box's text as it stands, while the line goes on at 9600. The two are
    // expected to differ here.
    QCOMPARE(panel0(form), QStringLiteral("Comport = COM3 / fast"));
    QCOMPARE(f.pty().lineSettings().baud, 9600);
    QCOMPARE(boxes.count(), 0);
}

void tst_PortConnection::baudEntriesSetTheLineByPosition_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("baud");
    // The rate follows from the entry's place in the list and not from its text, so reordering the
    // list would change what these rows get.
    QTest::newRow("4800 bd") << 0 << 4800;
    QTest::newRow("9600 bd") << 1 << 9600;
    QTest::newRow("57600 bd") << 5 << 57600;
    QTest::newRow("115200 bd") << 6 << 115200;
}

void tst_PortConnection::baudEntriesSetTheLineByPosition()
{
    QFETCH(int, entry);
    QFETCH(int, baud);
    auto [f, form, boxes] = fixture();
    // Start from another rate, so that the entry must change it.
    openWith(form, 2, entry == 1 ? 0 : 1);
    QVERIFY(form.LED_Comport->isChecked());

    openWith(form, 2, entry);

    QVERIFY(form.LED_Comport->isChecked());
    const LineSettings line = f.pty().lineSettings();
    // Checked first, since the fields below mean something only if the settings could be read.
    QVERIFY(line.valid);
    QCOMPARE(line.baud, baud);
    // Eight data bits, no parity, one stop bit and no flow control, whichever rate is picked.
    QCOMPARE(line.dataBits, 8);
    QCOMPARE(line.parity, false);
    QCOMPARE(line.stopBits, 1);
    QCOMPARE(line.hardwareFlow, false);
    QCOMPARE(line.softwareFlow, false);
}

void tst_PortConnection::lostDeviceIsReportedOnceAndClosesThePort_data()
{
    QTest::addColumn<bool>("linkGoes");
    QTest::newRow("link stays") << false;
    // As when the simulated board ends: the box still names the device that was lost, not
    // the one the name would lead to now.
    QTest::newRow("link goes with the device") << true;
}

void tst_PortConnection::lostDeviceIsReportedOnceAndClosesThePort()
{
    QFETCH(bool, linkGoes);
    auto [f, form, boxes] = fixture();
    openWith(form, 2, 6);
    QVERIFY(form.LED_Comport->isChecked());
    FormFixture::clickTab(form.PC_Main, DebugPage);
    QTest::mouseClick(form.CB_TX_en, Qt::LeftButton);
    QTest::mouseClick(form.CB_RX_en, Qt::LeftButton);
    // A click toggles a box, so this makes sure that both ended up ticked and were not switched
    // off.
    QVERIFY(form.CB_TX_en->isChecked() && form.CB_RX_en->isChecked());
    FormFixture::clickTab(form.PC_Main, AdcPage);
    QTest::mouseClick(form.CB_A[3], Qt::LeftButton);
    FormFixture::pickEntry(form.CB_ADC_Speed, 0);
    // The fastest polling matters later: at 25 ms, a short wait already covers many polls.
    QTRY_COMPARE(form.Timer_ADC->interval(), 25);
    // Channel 3 is the only one ticked, so each poll asks for it again. Two equal lines show that
    // polling is under way before the device goes.
    QCOMPARE(f.writtenLines(2), QList<QByteArray>({ "RD_ADC3", "RD_ADC3" }));
    // One whole answer and the head of another. Once RD_A is the unfinished line, the answer
    // before it has been split off, and the loss then happens in the middle of a line.
    QVERIFY(f.pty().write("RD_ADC3=1FF\rRD_A"));
    QTRY_COMPARE(form.RX_Line(), QByteArrayView("RD_A"));
    f.written(0);

    // The link has to go before the device does, so that the name already leads nowhere when the
    // loss is noticed. The box must still give both paths, which can then no longer be looked up
    // through the link.
    if (linkGoes)
        QVERIFY(QFile::remove(f.pty().linkPath()));
    f.pty().closeMaster();

    QTRY_COMPARE(boxes.count(), 1);
    const MessageBoxWatcher::Box box = boxes.boxes().first();
    QCOMPARE(box.text, QStringLiteral("Error : Verbindung zu COM3 verloren"));
    QVERIFY2(box.informativeText.startsWith(QStringLiteral(
                 "COM3 ist die Verknüpfung %1 auf %2. Das Gerät antwortet nicht mehr")
                                                .arg(f.pty().linkPath(), f.pty().slavePath())),
        qPrintable(box.informativeText));
    QVERIFY(!box.buttonIcons);
    QTRY_VERIFY(!form.LED_Comport->isChecked());
    QVERIFY(!form.ComPort->connected());
    QCOMPARE(panel0(form), Closed);
    // A lost device clears the unfinished line as "Close" does, so the rest of an old answer
    // cannot join the first one after the next open.
    QVERIFY(form.RX_Line().isEmpty());
    // The loss must also end the polling. The 300 ms below would hold about 12 polls at 25 ms,
    // each of which could log a line or raise another box.
    const qsizetype sent = form.Memo_TX->lineCount();
    PtyFixture::processEventsFor(300);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(form.Memo_TX->lineCount(), sent);
    // Only the unfinished text is dropped; answers already logged stay readable.
    QVERIFY(form.Memo_RX->lines().contains(QStringLiteral("RD_ADC3=1FF")));

    QVERIFY(f.pty().reopen());
    // Nothing is picked again: port, rate, channel and speed are still set, so one click brings
    // back the connection and the polling with it.
    QTest::mouseClick(form.Btn_ComOpen, Qt::LeftButton);
    QVERIFY(form.LED_Comport->isChecked());
    QCOMPARE(panel0(form), QStringLiteral("Comport = COM3 / 115200 bd"));
    QCOMPARE(f.writtenLines(1), QList<QByteArray>({ "RD_ADC3" }));
    QCOMPARE(boxes.count(), 1);
}

void tst_PortConnection::failureBoxSaysWhatWasTried_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("says");
    // $LINK and $PTY stand for the fixture's link of COM3 and its terminal, $PID for this
    // process.
    QTest::newRow("held by another port of this process")
        << "held"
        << QStringList { "COM3 ist die Verknüpfung $LINK auf $PTY.", "$PTY ist schon belegt, von",
               "(PID $PID)" };
    QTest::newRow("linked to the pseudo-terminal master")
        << "ptmx" << QStringList { "auf /dev/ptmx.", "/dev/ptmx ist kein serieller Port" };
    QTest::newRow("markup typed") << "markup"
                                  << QStringList { "&lt;b&gt;COM1&lt;/b&gt;", "ist kein Portname" };
}

void tst_PortConnection::failureBoxSaysWhatWasTried()
{
    QFETCH(QString, how);
    QFETCH(QStringList, says);
    auto [f, form, boxes] = fixture();
    // Declared outside the branches so that, in the "held" row, it keeps COM3 taken until the test
    // ends.
    TComPortN holder;
    const QString link8 = PtyFixture::linkPath(8);
    // Removes the COM8 link however the test ends. In rows that made no such link, the removal
    // just fails without effect.
    const auto removeLink = qScopeGuard([&] { QFile::remove(link8); });
    if (how == QLatin1String("held")) {
        holder.setPort(QStringLiteral("COM3"));
        QVERIFY(holder.open());
        FormFixture::pickEntry(form.CB_ComPort, 2);
    } else if (how == QLatin1String("ptmx")) {
        // QFile::link() does not replace an existing file, so a link left from an earlier run has
        // to go first.
        QFile::remove(link8);
        QVERIFY(QFile::link(QStringLiteral("/dev/ptmx"), link8));
        FormFixture::pickEntry(form.CB_ComPort, 7);
    } else {
        FormFixture::typeInto(form.CB_ComPort, QStringLiteral("<b>COM1</b>"));
    }

    QTest::mouseClick(form.Btn_ComOpen, Qt::LeftButton);

    QTRY_COMPARE(boxes.count(), 1);
    // The paths and the process number are known only at run time, so the placeholders of the data
    // rows are filled in here, in this test's own copy of the list.
    for (QString &part : says) {
        part.replace(QLatin1String("$LINK"), f.pty().linkPath())
            .replace(QLatin1String("$PTY"), f.pty().slavePath())
            .replace(QLatin1String("$PID"), QString::number(QCoreApplication::applicationPid()));
    }
    verifyOpenFailureBox(boxes, says);
    // The escaped form is among the expected parts; this adds that the typed tag does not appear
    // raw as well, where it could be taken for markup.
    QVERIFY(!boxes.boxes().first().informativeText.contains(QLatin1String("<b>")));
    QVERIFY(!form.LED_Comport->isChecked());
    QVERIFY(!form.ComPort->connected());
    QCOMPARE(panel0(form), Closed);
}

void tst_PortConnection::failureBoxButtonHasNoIcon()
{
    auto [f, form, boxes] = fixture();
    // The name is kept and not a pointer, because QApplication deletes its old style when a new
    // one is set.
    const QString styleName = QApplication::style()->name();
    QApplication::setStyle(new IconButtonStyle);
    // The style belongs to the whole application, so it is put back even when a check below
    // returns early.
    const auto restoreStyle = qScopeGuard([&] { QApplication::setStyle(styleName); });
    // Makes sure the style really asks for icons. Without this, a box with no icon would prove
    // nothing.
    QVERIFY(QApplication::style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons));
    PtyFixture gone(7);
    REQUIRE_PTY(gone);
    gone.closeMaster();

    openWith(form, 6, 1);

    QTRY_COMPARE(boxes.count(), 1);
    QVERIFY(!boxes.boxes().first().buttonIcons);
}

// Supplies main() with a QApplication, which the widgets need, and runs the test functions in the
// order in which the class declares them.
QTEST_MAIN(tst_PortConnection)
#include "tst_port_connection.moc"
