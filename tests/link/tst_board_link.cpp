#include "link/board_link.h"
#include "platform/com_port.h"
#include "support/pty_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

#define REQUIRE_PTY(pty)                                                                           \
    do {                                                                                           \
        if (!(pty).isValid())                                                                      \
            QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + (pty).error()));             \
    } while (false)

// The board link over a real serial port on a pseudo-terminal: bytes on the wire for a sent
// line, and lines out of the bytes the board sends.
class tst_BoardLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sendPutsLineAndOneCarriageReturn_data();
    void sendPutsLineAndOneCarriageReturn();
    void droppedSendWritesNothing_data();
    void droppedSendWritesNothing();
    void receivedChunksBecomeLinesInOrder();
    void refusedWriteFailsWithText_data();
    void refusedWriteFailsWithText();

private:
    std::unique_ptr<PtyFixture> m_pty;
    std::unique_ptr<TComPortN> m_port;
    std::unique_ptr<BoardLink> m_link;
};

void tst_BoardLink::init()
{
    m_pty = std::make_unique<PtyFixture>();
    m_port = std::make_unique<TComPortN>();
    m_link = std::make_unique<BoardLink>(m_port.get());
    m_port->setPort(m_pty->comName());
    connect(m_port.get(), &TComPortN::rxChar, m_link.get(), &BoardLink::receiveAvailable);
}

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
    QCOMPARE(m_pty->readExactly(int(wire.size())), wire);
    QCOMPARE(m_pty->readAvailable(), QByteArray());
}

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
    QCOMPARE(m_link->send("OK"), BoardLink::SendResult::Sent);
    QCOMPARE(m_pty->readExactly(3), QByteArray("OK\r"));
    QCOMPARE(m_pty->readAvailable(), QByteArray());
}

void tst_BoardLink::receivedChunksBecomeLinesInOrder()
{
    REQUIRE_PTY(*m_pty);
    QVERIFY2(m_port->open(), qPrintable(m_port->errorString()));
    // What the link reports, in the order it reports it; the line is copied while valid.
    QList<QByteArray> events;
    connect(m_link.get(), &BoardLink::rxActivity, this, [&] { events.append("rx"); });
    connect(m_link.get(), &BoardLink::lineReceived, this,
        [&](QByteArrayView line) { events.append(line.toByteArray()); });

    QVERIFY(m_pty->writeChunks({ "RD_DD", "RB=3F\r\nOK\r", "\r", "RD_ADC3=1", "FF\r", "tail" }));

    const auto lines = [&] {
        QList<QByteArray> only;
        for (const QByteArray &event : std::as_const(events)) {
            if (event != "rx")
                only.append(event);
        }
        return only;
    };
    QTRY_COMPARE(lines(), (QList<QByteArray> { "RD_DDRB=3F", "OK", "RD_ADC3=1FF" }));
    QTRY_COMPARE(m_link->pendingLine().toByteArray(), QByteArray("tail"));
    // A receive reports its activity before the lines it completes.
    QCOMPARE(events.first(), QByteArray("rx"));
}

void tst_BoardLink::refusedWriteFailsWithText_data()
{
    QTest::addColumn<bool>("farEndGone");
    QTest::newRow("port closed underneath the gate") << false;
    QTest::newRow("device went away") << true;
}

void tst_BoardLink::refusedWriteFailsWithText()
{
    QFETCH(bool, farEndGone);
    REQUIRE_PTY(*m_pty);
    QVERIFY2(m_port->open(), qPrintable(m_port->errorString()));
    m_link->setGateOpen(true);

    if (farEndGone) {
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

QTEST_GUILESS_MAIN(tst_BoardLink)
#include "tst_board_link.moc"
