/*
 * Tests the board link from both ends of a serial port. The first four tests open a TComPortN on a
 * pseudo-terminal and compare what BoardLink puts on the wire, or makes of the bytes coming in.
 * The later ones, apart from the plain newestValues check, give BoardLink a FakeSerialLine whose
 * room, failure and loss the test sets, so that a full or half-taken queue can be had exactly. A
 * send needs an open gate and a line that is not empty; lines the port has no room for wait in the
 * link's queue.
 */
#include "link/board_link.h"
#include "serial/com_port.h"
#include "support/fake_serial_line.h"
#include "support/pty_fixture.h"
#include "support/require_pty.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Quorlin;

// SendResult and BegunLine are columns of the data tables further down, and QTest::addColumn and
// QFETCH work through Qt's meta-type system.
Q_DECLARE_METATYPE(Quorlin::Answer)
Q_DECLARE_METATYPE(BoardLink::SendResult)
Q_DECLARE_METATYPE(BoardLink::BegunLine)

namespace {

// Every line a result holds, oldest first.
QList<QByteArray> linesOf(const ReceiveResult &result)
{
    QList<QByteArray> lines;
    // The views passed to the callback own no bytes, so each is copied before the result can go
    // away.
    result.forEachLine([&](QByteArrayView line) { lines.append(line.toByteArray()); });
    return lines;
}

} // namespace

// The board link over a real serial port on a pseudo-terminal: bytes on the wire for a sent
// line, and lines out of the bytes the board sends; and over a fake port, the failures that
// a device rarely shows on demand.
class tst_BoardLink : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around every test function and every data row, so no gate
    // state, queue or pending text passes from one row to the next.
    void init();
    void cleanup();

    void sendPutsLineAndOneCarriageReturn_data();
    void sendPutsLineAndOneCarriageReturn();
    void droppedSendWritesNothing_data();
    void droppedSendWritesNothing();
    void receivedChunksBecomeLinesInOrder();
    void refusedWriteFailsWithText_data();
    void refusedWriteFailsWithText();

    void resultHoldsEveryAnswerInOrder();
    void newestValuesTakeTheLastAnswerOfEachDisplay();
    void deviceFailureFailsTheSend();
    void queueEdges_data();
    void queueEdges();
    void waitingLinesGoOutInOrder();
    void queueEmptiesOnLossAndDiscard_data();
    void queueEmptiesOnLossAndDiscard();
    void lineIsWrittenWhenItsEndGoesOutAndNamedWhenForgotten_data();
    void lineIsWrittenWhenItsEndGoesOutAndNamedWhenForgotten();
    void begunLineIsMadeWholeOnTheSameDevice_data();
    void begunLineIsMadeWholeOnTheSameDevice();
    void begunLineWithACarriageReturnInsideIsMadeWhole_data();
    void begunLineWithACarriageReturnInsideIsMadeWhole();
    void linesBeforeALossAreHandedOnFirst();

private:
    std::unique_ptr<PtyFixture> m_pty;
    std::unique_ptr<TComPortN> m_port;
    std::unique_ptr<BoardLink> m_link;
};

// The port gets the terminal's name but stays closed, and the gate is left alone as well. A test
// opens both itself, after REQUIRE_PTY.
void tst_BoardLink::init()
{
    m_pty = std::make_unique<PtyFixture>();
    m_port = std::make_unique<TComPortN>();
    m_link = std::make_unique<BoardLink>(m_port.get());
    m_port->setPort(m_pty->comName());
}

// Takes the objects down in the reverse order of init: the link goes before the port it holds a
// pointer to, and the port before its terminal.
void tst_BoardLink::cleanup()
{
    m_link.reset();
    m_port.reset();
    m_pty.reset();
}

void tst_BoardLink::sendPutsLineAndOneCarriageReturn_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("ADC read") << QByteArray("RD_ADC3");
    QTest::newRow("register write") << QByteArray("WR_DDRB=3F");
    // Tab, line feed and a byte above 127 must reach the wire unchanged, although the receiving
    // side drops all three. The seven bytes typed give eight on the wire.
    QTest::newRow("free line goes out as typed") << QByteArray("he\tlp\n\xe4");
}

void tst_BoardLink::sendPutsLineAndOneCarriageReturn()
{
    QFETCH(QByteArray, line);
    REQUIRE_PTY(*m_pty);
    QVERIFY2(m_port->open(), qPrintable(m_port->errorString()));
    m_link->setGateOpen(true);

    QCOMPARE(m_link->send(line), BoardLink::SendResult::Sent);
    const QByteArray wire = line + '\r';
    // The exact read takes the line and its end; the read after it shows that nothing more, such
    // as a line feed, follows.
    QCOMPARE(m_pty->readExactly(int(wire.size())), wire);
    QCOMPARE(m_pty->readAvailable(), QByteArray());
}

// Dropped stands for a line that was not to go out at all. It differs from Failed, where the port
// turned the write down, and from Refused, where the queue had no place for the line.
void tst_BoardLink::droppedSendWritesNothing_data()
{
    QTest::addColumn<bool>("gateOpen");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("gate closed, port open") << false << QByteArray("RD_ADC3");
    QTest::newRow("empty line") << true << QByteArray();
}

void tst_BoardLink::droppedSendWritesNothing()
{
    QFETCH(bool, gateOpen);
    QFETCH(QByteArray, line);
    REQUIRE_PTY(*m_pty);
    QVERIFY2(m_port->open(), qPrintable(m_port->errorString()));
    m_link->setGateOpen(gateOpen);

    QCOMPARE(m_link->send(line), BoardLink::SendResult::Dropped);
    // A line sent afterwards must be the first thing on the wire.
    m_link->setGateOpen(true);
    // Silence straight after the drop would prove little, as bytes might still come late. Reading
    // OK and its end as the first three bytes shows that nothing was queued ahead of them.
    QCOMPARE(m_link->send("OK"), BoardLink::SendResult::Sent);
    QCOMPARE(m_pty->readExactly(3), QByteArray("OK\r"));
    QCOMPARE(m_pty->readAvailable(), QByteArray());
}

void tst_BoardLink::receivedChunksBecomeLinesInOrder()
{
    REQUIRE_PTY(*m_pty);
    QVERIFY2(m_port->open(), qPrintable(m_port->errorString()));
    QList<QByteArray> lines;
    // Gathered in a flag and checked at the end, because a QVERIFY inside the lambda would return
    // from the lambda alone and let the test run on.
    bool everyEventBroughtBytes = true;
    connect(m_link.get(), &BoardLink::received, this, [&](const ReceiveResult &result) {
        everyEventBroughtBytes = everyEventBroughtBytes && result.bytes > 0;
        lines += linesOf(result);
    });

    // The cuts fall inside lines and around a lone carriage return. The line feed after 3F is
    // dropped, the lone CR ends an empty line and gives none, and RD_ADC3=1 waits until FF and its
    // CR arrive. The last chunk has no CR and stays pending.
    QVERIFY(m_pty->writeChunks({ "RD_DD", "RB=3F\r\nOK\r", "\r", "RD_ADC3=1", "FF\r", "tail" }));

    // The bytes come in through the event loop, and the terminal may join or split the chunks, so
    // the comparison is repeated until it holds or times out.
    QTRY_COMPARE(lines, (QList<QByteArray> { "RD_DDRB=3F", "OK", "RD_ADC3=1FF" }));
    QTRY_COMPARE(m_link->pendingLine().toByteArray(), QByteArray("tail"));
    QVERIFY(everyEventBroughtBytes);
}

void tst_BoardLink::refusedWriteFailsWithText_data()
{
    QTest::addColumn<bool>("farEndGone");
    QTest::newRow("port closed underneath the gate") << false;
    QTest::newRow("device went away") << true;
}

// The gate is open in both rows, so send gets as far as the port and must answer Failed, not
// Dropped, with the port's own error text.
void tst_BoardLink::refusedWriteFailsWithText()
{
    QFETCH(bool, farEndGone);
    REQUIRE_PTY(*m_pty);
    QVERIFY2(m_port->open(), qPrintable(m_port->errorString()));
    m_link->setGateOpen(true);

    if (farEndGone) {
        // The spy has to exist before the far end closes. Waiting for the signal makes sure that
        // send meets a port which has already noticed the loss.
        QSignalSpy lost(m_port.get(), &TComPortN::lost);
        QVERIFY(lost.isValid());
        m_pty->closeMaster();
        QTRY_COMPARE(lost.count(), 1);
    } else {
        m_port->close();
    }
    QCOMPARE(m_link->send("RD_ADC3"), BoardLink::SendResult::Failed);
    QVERIFY(!m_link->lastError().isEmpty());
    QCOMPARE(m_link->lastError(), m_port->errorString());
    QCOMPARE(m_pty->readAvailable(), QByteArray());
}

void tst_BoardLink::resultHoldsEveryAnswerInOrder()
{
    FakeSerialLine port;
    BoardLink link(&port);
    QList<ReceiveResult> results;
    connect(&link, &BoardLink::received, this,
        [&](const ReceiveResult &result) { results.append(result); });

    // The fake delivers within the call, so the result can be compared at once, without waiting.
    port.arrive("RD_ADC3=1FF\rOK\rRD_DDRb=3F\rRD_PORTL=ff\rRD_ADC3=000\rRD_DDRB=0");

    QCOMPARE(results.size(), 1);
    const ReceiveResult &result = results.first();
    // The count takes in the carriage returns and the unfinished line: 12 + 3 + 11 + 12 + 12 bytes
    // for the five lines and 9 for the rest.
    QCOMPARE(result.bytes, qsizetype(59));
    // Lines that pass no check are logged but bring no answer; the unfinished one neither.
    QCOMPARE(linesOf(result),
        (QList<QByteArray> { "RD_ADC3=1FF", "OK", "RD_DDRb=3F", "RD_PORTL=ff", "RD_ADC3=000" }));
    QCOMPARE(result.lineCount, qsizetype(5));
    // Two of the five lines bring no answer: OK is plain text, and RD_DDRb has a lower-case port
    // letter. Port L has index 10, as the letters skip I, and ff reads as 255. Both readings of
    // channel 3 stay in the list; choosing the newer one is the work of newestValues.
    const std::vector<Answer> expected { AdcAnswer { 3, 511 },
        RegisterAnswer { Register::PORT, 10, 255 }, AdcAnswer { 3, 0 } };
    QVERIFY(result.answers == expected);
    QCOMPARE(link.pendingLine().toByteArray(), QByteArray("RD_DDRB=0"));
}

// The values are optionals, so a reading of 0 can be told from no reading: channel 3 goes from 511
// to 0 and holds 0, while channel 0 holds nothing.
void tst_BoardLink::newestValuesTakeTheLastAnswerOfEachDisplay()
{
    const std::vector<Answer> answers { AdcAnswer { 3, 511 },
        RegisterAnswer { Register::DDR, 1, 0x3F }, AdcAnswer { 5, 7 },
        RegisterAnswer { Register::PORT, 1, 0x01 }, AdcAnswer { 3, 0 },
        RegisterAnswer { Register::DDR, 1, 0x40 } };
    const NewestValues newest = newestValues(answers);
    QCOMPARE(newest.adc[3], std::optional<int>(0));
    QCOMPARE(newest.adc[5], std::optional<int>(7));
    QCOMPARE(newest.adc[0], std::optional<int>());
    // The two registers of a port are displays of their own.
    QCOMPARE(newest.ddr[1], std::optional<int>(0x40));
    QCOMPARE(newest.port[1], std::optional<int>(0x01));
    QCOMPARE(newest.ddr[0], std::optional<int>());
}

// A write the device turns down must leave nothing in the queue. If the line stayed there, it
// could go out later although the caller was told Failed.
void tst_BoardLink::deviceFailureFailsTheSend()
{
    FakeSerialLine port;
    BoardLink link(&port);
    link.setGateOpen(true);
    port.setFailure(QStringLiteral("Input/output error"));

    QCOMPARE(link.send("RD_ADC3"), BoardLink::SendResult::Failed);
    QCOMPARE(link.lastError(), QStringLiteral("Input/output error"));
    QCOMPARE(port.written(), QByteArray());
    QCOMPARE(link.queuedBytes(), qsizetype(0));
}

// A waiting count of -1 means that no line is sent first. The limit is a tenth of the baud rate in
// bytes, but at least 4096, and a line counts with its carriage return.
void tst_BoardLink::queueEdges_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("waiting");
    QTest::addColumn<int>("line");
    QTest::addColumn<BoardLink::SendResult>("result");
    QTest::addColumn<qsizetype>("queued");
    using R = BoardLink::SendResult;
    // A second of 115200 baud is 11520 bytes; the line waiting first holds 100 with its CR.
    QTest::newRow("exactly full") << 115200 << 99 << 11419 << R::Sent << qsizetype(11520);
    // 100 + 11421 = 11521 is one more than the limit, and a refused line leaves the queue as it
    // was, at 100.
    QTest::newRow("one byte over") << 115200 << 99 << 11420 << R::Refused << qsizetype(100);
    // On an empty queue the limit does not apply, or a line longer than it could never be sent.
    QTest::newRow("over-long line on an empty queue")
        << 115200 << -1 << 20000 << R::Sent << qsizetype(20001);
    QTest::newRow("over-long line behind a waiting one")
        << 115200 << 99 << 20000 << R::Refused << qsizetype(100);
    // 480 bytes a second at 4800 baud; the queue never holds less than 4 KiB.
    QTest::newRow("slow line, exactly full") << 4800 << 99 << 3995 << R::Sent << qsizetype(4096);
    // The limit here is 4096 and not 480: 100 + 3997 = 4097 is refused.
    QTest::newRow("slow line, one byte over") << 4800 << 99 << 3996 << R::Refused << qsizetype(100);
}

void tst_BoardLink::queueEdges()
{
    QFETCH(int, baud);
    QFETCH(int, waiting);
    QFETCH(int, line);
    QFETCH(BoardLink::SendResult, result);
    QFETCH(qsizetype, queued);
    FakeSerialLine port;
    // The queue limit follows the port's baud rate, so the rate is set before anything is sent.
    port.setBaudRate(baud);
    BoardLink link(&port);
    link.setGateOpen(true);
    // The far end reads nothing.
    port.setRoom(0);
    if (waiting >= 0)
        QCOMPARE(link.send(QByteArray(waiting, 'W')), BoardLink::SendResult::Sent);

    QCOMPARE(link.send(QByteArray(line, 'L')), result);
    QCOMPARE(link.queuedBytes(), queued);
    QCOMPARE(port.written(), QByteArray());
}

// Follows three accepted lines and a refused one through a port that takes bytes in portions. The
// drained signal must come once, when the queue runs empty, and not for a portion that leaves
// bytes waiting.
void tst_BoardLink::waitingLinesGoOutInOrder()
{
    FakeSerialLine port;
    BoardLink link(&port);
    link.setGateOpen(true);
    QSignalSpy drained(&link, &BoardLink::drained);
    QVERIFY(drained.isValid());
    // The device takes the first line in part, then nothing.
    port.setRoom(4);
    // Sent means accepted, not written: four of the eight bytes are at the port and the other four
    // wait.
    QCOMPARE(link.send("RD_ADC0"), BoardLink::SendResult::Sent);
    QCOMPARE(port.written(), QByteArray("RD_A"));
    QCOMPARE(link.send("RD_ADC1"), BoardLink::SendResult::Sent);
    const QByteArray huge(20000, 'H');
    // Twelve bytes wait at this point, 4 of the first line and 8 of the second, so the long line
    // is not alone in the queue and is refused. A short line after it is still accepted.
    QCOMPARE(link.send(huge), BoardLink::SendResult::Refused);
    QCOMPARE(link.send("RD_ADC2"), BoardLink::SendResult::Sent);

    // Ten more bytes finish the first line with 4 and begin the second with 6, so the cut falls
    // inside RD_ADC1.
    port.makeRoom(10);
    QCOMPARE(port.written(), QByteArray("RD_ADC0\rRD_ADC"));
    QCOMPARE(drained.count(), 0);
    port.makeRoom(1000);
    // The refused line went nowhere; the others went out whole and in order.
    QCOMPARE(port.written(), QByteArray("RD_ADC0\rRD_ADC1\rRD_ADC2\r"));
    QCOMPARE(link.queuedBytes(), qsizetype(0));
    QCOMPARE(drained.count(), 1);
    // With the queue empty again, a line goes straight out.
    QCOMPARE(link.send("OK"), BoardLink::SendResult::Sent);
    QVERIFY(port.written().endsWith("OK\r"));
    QCOMPARE(drained.count(), 1);
    // Room with nothing waiting drains nothing.
    port.makeRoom(10);
    QCOMPARE(drained.count(), 1);
}

void tst_BoardLink::queueEmptiesOnLossAndDiscard_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("closed or opened anew") << "discard";
    QTest::newRow("device lost") << "lost";
    QTest::newRow("the write of the waiting bytes failed") << "failed";
}

// Whatever empties the queue, its bytes must be gone for good: the port is opened again with room
// for 100, and nothing may come out.
void tst_BoardLink::queueEmptiesOnLossAndDiscard()
{
    QFETCH(QString, end);
    FakeSerialLine port;
    BoardLink link(&port);
    link.setGateOpen(true);
    port.setRoom(0);
    QCOMPARE(link.send("RD_ADC0"), BoardLink::SendResult::Sent);
    // Seven characters and the carriage return. The port has taken none of them, so in the discard
    // row there is no begun line for Keep to save.
    QCOMPARE(link.queuedBytes(), qsizetype(8));

    if (end == QLatin1String("lost")) {
        port.loseDevice(QStringLiteral("gone"));
    } else if (end == QLatin1String("failed")) {
        port.setFailure(QStringLiteral("Input/output error"));
        port.makeRoom(100);
        // No send call is running that could return Failed when waiting bytes are turned down, so
        // the error has to show in lastError.
        QCOMPARE(link.lastError(), QStringLiteral("Input/output error"));
        // The failure is cleared again; otherwise the silence at the end could be due to it and
        // not to the empty queue.
        port.setFailure(QString());
    } else {
        link.discardOutput(BoardLink::BegunLine::Keep);
    }

    QCOMPARE(link.queuedBytes(), qsizetype(0));
    port.setOpen(true);
    port.makeRoom(100);
    QCOMPARE(port.written(), QByteArray());
}

void tst_BoardLink::lineIsWrittenWhenItsEndGoesOutAndNamedWhenForgotten_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QList<QByteArray>>("forgotten");
    QTest::addColumn<QList<QByteArray>>("writtenAfter");
    // The device took "RD_ADC0" whole and the head of "RD_ADC1"; "HELP", shown as typed, waits.
    QTest::newRow("closed: the begun line is kept")
        << "keep" << QList<QByteArray> { "Hilfe ä" } << QList<QByteArray> { "RD_ADC1" };
    QTest::newRow("another device")
        << "forget" << QList<QByteArray> { "RD_ADC1", "Hilfe ä" } << QList<QByteArray> {};
    QTest::newRow("device lost") << "lost" << QList<QByteArray> { "RD_ADC1", "Hilfe ä" }
                                 << QList<QByteArray> {};
    QTest::newRow("the write of the waiting bytes failed")
        << "failed" << QList<QByteArray> { "RD_ADC1", "Hilfe ä" } << QList<QByteArray> {};
}

// The written signal names a line once its carriage return has been taken, and discardOutput
// returns the lines that will not go out any more. Between them the three lines are told once
// each, in every row.
void tst_BoardLink::lineIsWrittenWhenItsEndGoesOutAndNamedWhenForgotten()
{
    QFETCH(QString, end);
    QFETCH(QList<QByteArray>, forgotten);
    QFETCH(QList<QByteArray>, writtenAfter);
    FakeSerialLine port;
    BoardLink link(&port);
    link.setGateOpen(true);
    QList<QByteArray> written;
    connect(&link, &BoardLink::written, this,
        [&](QByteArrayView shown) { written.append(shown.toByteArray()); });
    // Room for ten bytes: eight for RD_ADC0 with its end and two for RD, so RD_ADC1 is begun and
    // HELP untouched.
    port.setRoom(10);
    QCOMPARE(link.send("RD_ADC0"), BoardLink::SendResult::Sent);
    QCOMPARE(link.send("RD_ADC1"), BoardLink::SendResult::Sent);
    // The second argument is the text shown for the line, and the forgotten list names the line by
    // it, not by the bytes meant for the wire.
    QCOMPARE(link.send("HELP", "Hilfe ä"), BoardLink::SendResult::Sent);
    QCOMPARE(written, QList<QByteArray> { "RD_ADC0" });

    QList<QByteArray> named;
    if (end == QLatin1String("lost")) {
        port.loseDevice(QStringLiteral("gone"));
        // Keep saves nothing here: the loss has already ended the begun line, so it is named as
        // forgotten all the same. The failed write below does the same.
        named = link.discardOutput(BoardLink::BegunLine::Keep);
    } else if (end == QLatin1String("failed")) {
        port.setFailure(QStringLiteral("Input/output error"));
        port.makeRoom(100);
        port.setFailure(QString());
        named = link.discardOutput(BoardLink::BegunLine::Keep);
    } else {
        link.setGateOpen(false);
        named = link.discardOutput(end == QLatin1String("keep") ? BoardLink::BegunLine::Keep
                                                                : BoardLink::BegunLine::Forget);
    }
    QCOMPARE(named, forgotten);
    QCOMPARE(written, QList<QByteArray> { "RD_ADC0" });
    // Named once: a later discard has nothing more to tell.
    QCOMPARE(link.discardOutput(BoardLink::BegunLine::Keep), QList<QByteArray> {});

    // After the reopening a kept line can still finish: the port takes the remaining _ADC1 and its
    // end, and written names the line whole.
    written.clear();
    port.setOpen(true);
    link.setGateOpen(true);
    port.makeRoom(100);
    QCOMPARE(written, writtenAfter);
}

void tst_BoardLink::begunLineIsMadeWholeOnTheSameDevice_data()
{
    QTest::addColumn<qint64>("room");
    QTest::addColumn<BoardLink::BegunLine>("begun");
    QTest::addColumn<QByteArray>("device");
    // The device took the first line's head and stopped; the port is opened anew.
    QTest::newRow("the same device: the rest goes first")
        << qint64(3) << BoardLink::BegunLine::Keep << QByteArray("RD_ADC0\rHELP\r");
    // The rest of a line begun on one device must not reach another. The fake gathers the bytes of
    // both in one string, which is why RD_ stands before HELP.
    QTest::newRow("another device: nothing of it")
        << qint64(3) << BoardLink::BegunLine::Forget << QByteArray("RD_HELP\r");
    // A line taken to its end leaves nothing begun; the waiting line is forgotten.
    QTest::newRow("the first line taken whole")
        << qint64(8) << BoardLink::BegunLine::Keep << QByteArray("RD_ADC0\rHELP\r");
}

void tst_BoardLink::begunLineIsMadeWholeOnTheSameDevice()
{
    QFETCH(qint64, room);
    QFETCH(BoardLink::BegunLine, begun);
    QFETCH(QByteArray, device);
    FakeSerialLine port;
    BoardLink link(&port);
    link.setGateOpen(true);
    port.setRoom(room);
    QCOMPARE(link.send("RD_ADC0"), BoardLink::SendResult::Sent);
    // RD_ADC1 waits behind the first line untouched, and it appears in no row's output: Keep saves
    // a begun line, not a waiting one.
    QCOMPARE(link.send("RD_ADC1"), BoardLink::SendResult::Sent);

    // The gate shuts before the port closes and opens after it has opened, so no send can fall in
    // between while the begun line is settled.
    link.setGateOpen(false);
    port.setOpen(false);
    link.discardOutput(begun);
    port.setOpen(true);
    port.setRoom(100);
    link.setGateOpen(true);
    QCOMPARE(link.send("HELP"), BoardLink::SendResult::Sent);

    QCOMPARE(port.written(), device);
    QCOMPARE(link.queuedBytes(), qsizetype(0));
}

void tst_BoardLink::begunLineWithACarriageReturnInsideIsMadeWhole_data()
{
    QTest::addColumn<qint64>("taken");
    QTest::newRow("head of its first part") << qint64(3);
    // The device has all eight bytes up to the pasted carriage return, which looks like a finished
    // line from the bytes alone. The link must go by the end it added itself, so RD_ADC1 and that
    // end are still owed.
    QTest::newRow("its first part whole") << qint64(8);
}

void tst_BoardLink::begunLineWithACarriageReturnInsideIsMadeWhole()
{
    QFETCH(qint64, taken);
    FakeSerialLine port;
    BoardLink link(&port);
    link.setGateOpen(true);
    QList<QByteArray> written;
    connect(&link, &BoardLink::written, this,
        [&](QByteArrayView shown) { written.append(shown.toByteArray()); });
    // A free line goes out as typed, a carriage return pasted into it as well.
    port.setRoom(taken);
    QCOMPARE(link.send("RD_ADC0\rRD_ADC1"), BoardLink::SendResult::Sent);

    link.setGateOpen(false);
    port.setOpen(false);
    // The begun line is kept and no other line waits, so there is nothing to name.
    QCOMPARE(link.discardOutput(BoardLink::BegunLine::Keep), QList<QByteArray> {});
    port.setOpen(true);
    port.setRoom(100);
    link.setGateOpen(true);
    QCOMPARE(link.send("HELP"), BoardLink::SendResult::Sent);

    QCOMPARE(port.written(), QByteArray("RD_ADC0\rRD_ADC1\rHELP\r"));
    // One send gives one written signal, with the inner carriage return in the text and the added
    // one left out.
    QCOMPARE(written, (QList<QByteArray> { "RD_ADC0\rRD_ADC1", "HELP" }));
}

void tst_BoardLink::linesBeforeALossAreHandedOnFirst()
{
    FakeSerialLine port;
    BoardLink link(&port);
    link.setGateOpen(true);
    QStringList events;
    connect(&link, &BoardLink::received, this, [&](const ReceiveResult &result) {
        for (const QByteArray &line : linesOf(result))
            events.append(QString::fromLatin1(line));
    });
    connect(&link, &BoardLink::lost, this,
        [&](const QString &reason) { events.append(QStringLiteral("lost: ") + reason); });

    // The loss cuts the second line short, and its RD_A must not turn up among the events.
    port.arrive("RD_ADC0=010\rRD_A");
    port.loseDevice(QStringLiteral("gone"));

    QCOMPARE(events, (QStringList { "RD_ADC0=010", "lost: gone" }));
    // Nothing in this test has shut the gate, so the answer is Failed and carries the reason of
    // the loss, not Dropped.
    QCOMPARE(link.send("RD_ADC1"), BoardLink::SendResult::Failed);
    QCOMPARE(link.lastError(), QStringLiteral("gone"));
}

// A core application is enough: it gives the event loop that the terminal tests wait in, without
// any need of Gui.
QTEST_GUILESS_MAIN(tst_BoardLink)
#include "tst_board_link.moc"
