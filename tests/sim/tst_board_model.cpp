/*
 * Checks the simulated board in-process, with no serial port or clock: request bytes go into a
 * session together with a time in milliseconds, and the reply bytes are compared with what is
 * expected. The session turns bytes into lines and answers them, while the model behind it holds
 * the registers and works out pin levels and ADC values for the time given. Some tests ask the
 * model directly, to check that the session's answers agree with it or to reach exact moments. The
 * last test covers line noise, which must vanish once a receiver drops the bytes it does not keep.
 */
#include "sim/board_model.h"
#include "sim/board_session.h"
#include "sim/line_noise.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using QuorlinSim::BoardModel;
using QuorlinSim::BoardSession;

namespace {

// All reply bytes (echoes first) for what the board receives at one time.
QByteArray replies(BoardSession &session, QByteArrayView bytes, qint64 ms)
{
    QByteArray out;
    for (const auto &x : session.feed(bytes, ms))
        out += x.echo + x.reply;
    return out;
}

// What a receiver keeps: printable bytes and the carriage return.
QByteArray kept(QByteArrayView bytes)
{
    QByteArray out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Drops the line feed (10) and everything from 127 up, so two texts that differ only in
        // such bytes compare equal.
        if (b == 13 || (b >= 32 && b <= 126))
            out.append(c);
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in order and calls a slot once per row of its _data slot, where
// it has one. Each test builds its own models, so no register or pin carries over to another.
class tst_BoardModel : public QObject
{
    Q_OBJECT
private slots:
    void dialogue_data();
    void dialogue();
    void everyPort();
    void runningLightVisitsEveryPin();
    void help();
    void adcValues_data();
    void adcValues();
    void adcAnswers();
    void adcPin();
    void noiseIsDroppable();
};

void tst_BoardModel::dialogue_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<bool>("crlf");

    const QByteArray x64(64, 'X');
    static const char dropped[] = "\nRD_\tDD\x7f"
                                  "RB\0\xff\r\n";
    // At time 0 the running light on port A stands on pin 0.
    QTest::newRow("registers start at 00")
        << QByteArray("RD_DDRB\rRD_PORTE\r") << QByteArray("RD_DDRB=00\rRD_PORTE=00\r") << false
        << false;
    QTest::newRow("ddr written in lower case reads upper case")
        << QByteArray("WR_DDRC=a5\rRD_DDRC\r") << QByteArray("OK\rRD_DDRC=A5\r") << false << false;
    QTest::newRow("output bits read what was written")
        << QByteArray("WR_DDRD=FF\rWR_PORTD=3C\rRD_PORTD\r") << QByteArray("OK\rOK\rRD_PORTD=3C\r")
        << false << false;
    QTest::newRow("input bits follow the pins, not the latch")
        << QByteArray("WR_PORTB=FF\rRD_PORTB\r") << QByteArray("OK\rRD_PORTB=5A\r") << false
        << false;
    // Low four bits are outputs and come from the latch, high four are inputs and come from the
    // pins: (33 & 0F) | (5A & F0) = 03 | 50 = 53.
    QTest::newRow("mixed directions") << QByteArray("WR_DDRB=0F\rWR_PORTB=33\rRD_PORTB\r")
                                      << QByteArray("OK\rOK\rRD_PORTB=53\r") << false << false;
    QTest::newRow("running light on port A")
        << QByteArray("RD_PORTA\r") << QByteArray("RD_PORTA=01\r") << false << false;
    QTest::newRow("no port I") << QByteArray("RD_DDRI\rWR_PORTI=00\r") << QByteArray("ERR\rERR\r")
                               << false << false;
    QTest::newRow("lower-case port letter")
        << QByteArray("RD_DDRb\rWR_DDRb=00\r") << QByteArray("ERR\rERR\r") << false << false;
    QTest::newRow("lower-case command")
        << QByteArray("rd_ddrB\rhelp\r") << QByteArray("ERR\rERR\r") << false << false;
    // The final read shows that a refused write changes nothing; 3FF, for one, is not cut to 3F.
    QTest::newRow("not exactly two hex digits")
        << QByteArray("WR_DDRB=3\rWR_DDRB=3FF\rWR_PORTB=G1\rWR_DDRB:3F\rRD_DDRB\r")
        << QByteArray("ERR\rERR\rERR\rERR\rRD_DDRB=00\r") << false << false;
    QTest::newRow("blank before or after")
        << QByteArray(" RD_ADC0\rRD_ADC0 \r") << QByteArray("ERR\rERR\r") << false << false;
    QTest::newRow("no channel 8") << QByteArray("RD_ADC8\rRD_ADC\r") << QByteArray("ERR\rERR\r")
                                  << false << false;
    // The length is given because the text holds a zero byte, at which a plain C string would end;
    // the minus one leaves out the literal's own terminator. What remains after dropping is
    // RD_DDRB and the carriage return.
    QTest::newRow("line feeds and other bytes dropped")
        << QByteArray(dropped, sizeof dropped - 1) << QByteArray("RD_DDRB=00\r") << false << false;
    QTest::newRow("empty lines get no answer")
        << QByteArray("\r\r\n\r") << QByteArray() << false << false;
    // The 64 X's just reach the limit and the write after them exceeds it. DDRB still reads 00, so
    // the tail of a line that is too long is not run as a command.
    QTest::newRow("line over 64 characters is one ERR, the next line counts")
        << (x64 + "WR_DDRB=FF\rRD_DDRB\r") << QByteArray("ERR\rRD_DDRB=00\r") << false << false;
    QTest::newRow("echo before the answer")
        << QByteArray("RD_DDRB\rFOO\r") << QByteArray("RD_DDRB\rRD_DDRB=00\rFOO\rERR\r") << true
        << false;
    QTest::newRow("crlf") << QByteArray("WR_DDRA=01\rRD_DDRA\rX\r")
                          << QByteArray("OK\r\nRD_DDRA=01\r\nERR\r\n") << false << true;
}

void tst_BoardModel::dialogue()
{
    QFETCH(QByteArray, received);
    QFETCH(QByteArray, sent);
    QFETCH(bool, echo);
    QFETCH(bool, crlf);

    // Sent in one piece and byte by byte: lines are framed the same way.
    BoardModel wholeModel;
    BoardSession whole(wholeModel);
    whole.setEcho(echo);
    whole.setCrLf(crlf);
    // A second model, because registers set by the first run would otherwise hide a write that the
    // bytewise run lost.
    BoardModel bytewiseModel;
    BoardSession bytewise(bytewiseModel);
    bytewise.setEcho(echo);
    bytewise.setCrLf(crlf);

    QCOMPARE(replies(whole, received, 0), sent);
    QByteArray pieced;
    for (const char c : received)
        pieced += replies(bytewise, QByteArrayView(&c, 1), 0);
    QCOMPARE(pieced, sent);
}

void tst_BoardModel::everyPort()
{
    BoardModel model;
    BoardSession session(model);
    for (const char letter : BoardModel::PortLetters) {
        const QByteArray x(1, letter);
        // Gives each port a value of its own in two hex digits: 'C' is 0x43, so DDRC gets 53, and
        // 'L' gets 5C. Upper case, as the board answers.
        const QByteArray ddr = QByteArray::number(0x10 + letter, 16).toUpper();
        QCOMPARE(replies(session, "WR_DDR" + x + "=" + ddr + "\rRD_DDR" + x + "\r", 0),
            "OK\rRD_DDR" + x + "=" + ddr + "\r");
        // All pins outputs: the port reads back its latch whatever the inputs are.
        QCOMPARE(replies(session,
                     "WR_DDR" + x + "=FF\rWR_PORT" + x + "=" + ddr + "\rRD_PORT" + x + "\r", 0),
            "OK\rOK\rRD_PORT" + x + "=" + ddr + "\r");
    }
    // Nothing written to one port shows on another.
    QCOMPARE(model.ddr(BoardModel::portIndex('C')), 0xFF);
    QCOMPARE(model.portLatch(BoardModel::portIndex('L')), quint8(0x10 + 'L'));
    QCOMPARE(BoardModel::portIndex('I'), -1);
}

void tst_BoardModel::runningLightVisitsEveryPin()
{
    // One pin high, moving up a pin each step, from pin 7 back to pin 0.
    const QList<quint8> pins = { 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x01 };
    for (int step = 0; step < pins.size(); ++step) {
        const qint64 ms = step * BoardModel::RunningLightStepMs;
        QCOMPARE(BoardModel::inputLevels(0, ms), pins[step]);
        // The last millisecond of a step must still show the same pin, so the light moves exactly
        // on the multiple of the step time.
        QCOMPARE(BoardModel::inputLevels(0, ms + BoardModel::RunningLightStepMs - 1), pins[step]);
    }
}

void tst_BoardModel::help()
{
    BoardModel model;
    BoardSession session(model);
    const QByteArray text = replies(session, "HELP\r", 0);
    QVERIFY(text.endsWith("\r\n"));
    // Without its last line feed the text splits into no empty final piece, which would fail the
    // check for a carriage return below.
    const QList<QByteArray> lines = text.chopped(1).split('\n');
    QVERIFY(lines.size() >= 3);
    for (const QByteArray &line : lines) {
        QVERIFY2(line.endsWith('\r'), line.constData());
        QVERIFY2(!line.chopped(1).contains('\r'), line.constData());
        // The program must not take a help line for an answer.
        QVERIFY2(!line.startsWith("RD_"), line.constData());
    }
}

void tst_BoardModel::adcValues_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<int>("value");

    QTest::newRow("sine at zero crossing") << 0 << qint64(0) << 512;
    QTest::newRow("sine at its top") << 0 << qint64(1000) << 1023;
    // The top at 1000 ms is a quarter of a 4000 ms period, so the bottom comes at 3000 and again
    // at 7000.
    QTest::newRow("sine at its bottom, one period on") << 0 << qint64(7000) << 0;
    QTest::newRow("triangle at its peak") << 1 << qint64(1500) << 1023;
    QTest::newRow("triangle back at the bottom") << 1 << qint64(3000) << 0;
    QTest::newRow("sawtooth halfway") << 2 << qint64(1000) << 512;
    QTest::newRow("sawtooth restarts") << 2 << qint64(2000) << 0;
    // This row and the next stand on either side of the edge, one millisecond apart.
    QTest::newRow("square high") << 3 << qint64(999) << 1023;
    QTest::newRow("square low") << 3 << qint64(1000) << 0;
    QTest::newRow("constant") << 5 << qint64(123456) << 512;
    QTest::newRow("slow ramp halfway") << 6 << qint64(10000) << 512;
    QTest::newRow("channel 7 default") << 7 << qint64(5000) << 256;
}

void tst_BoardModel::adcValues()
{
    QFETCH(int, channel);
    QFETCH(qint64, ms);
    QFETCH(int, value);
    QCOMPARE(BoardModel().adc(channel, ms), value);
}

void tst_BoardModel::adcAnswers()
{
    BoardModel model;
    BoardSession session(model);
    const QRegularExpression form(QStringLiteral("^RD_ADC([0-7])=([0-9A-F]{3})\r$"));
    for (int channel = 0; channel < BoardModel::AdcChannelCount; ++channel) {
        QSet<int> seen;
        // 37 shares no factor with periods such as 2000 or 4000 ms, so samples drift through the
        // signal. A step of 2000 would find the sawtooth at 0 each time.
        for (qint64 ms = 0; ms <= 20000; ms += 37) {
            const QByteArray answer
                = replies(session, "RD_ADC" + QByteArray::number(channel) + "\r", ms);
            const auto match = form.match(QString::fromLatin1(answer));
            QVERIFY2(match.hasMatch(), answer.constData());
            QCOMPARE(match.captured(1).toInt(), channel);
            const int value = match.captured(2).toInt(nullptr, 16);
            // Three hex digits can hold up to FFF, or 4095, so the pattern alone does not keep the
            // value in range.
            QVERIFY2(value <= BoardModel::AdcMax, answer.constData());
            QCOMPARE(value, model.adc(channel, ms));
            seen.insert(value);
        }
        // Every signal but the constants moves over twenty seconds.
        if (channel == 5 || channel == 7)
            QCOMPARE(seen.size(), 1);
        else
            QVERIFY2(seen.size() > 1, qPrintable(QString::number(channel)));
    }
}

void tst_BoardModel::adcPin()
{
    BoardModel model;
    BoardSession session(model);
    model.pinAdc(7, 1000);
    // Values out of range are clamped: 5000 reads as 3FF and -1 as 000.
    model.pinAdc(0, 5000);
    model.pinAdc(3, -1);
    // One moment would not do: at 1000 ms the unpinned sine and square also read 3FF and 000.
    for (const qint64 ms : { 0, 1000, 2500 }) {
        QCOMPARE(replies(session, "RD_ADC7\rRD_ADC0\rRD_ADC3\r", ms),
            QByteArray("RD_ADC7=3E8\rRD_ADC0=3FF\rRD_ADC3=000\r"));
    }
    // A channel without a pin keeps its signal, here the triangle at its peak.
    QCOMPARE(model.adc(1, 1500), 1023);
}

void tst_BoardModel::noiseIsDroppable()
{
    const QByteArray text = "RD_ADC3=1FF\rQuorlin board simulator\r\n";
    // A fixed seed makes every run draw the same noise, and the generator carries on from round to
    // round, so the rounds differ.
    QRandomGenerator random(7);
    bool disturbed = false;
    bool split = false;
    for (int i = 0; i < 50; ++i) {
        const QList<QByteArray> pieces = QuorlinSim::noisyPieces(text, random);
        const QByteArray joined = pieces.join();
        QCOMPARE(kept(joined), kept(text));
        // A single round may happen to add nothing or stay in one piece, so both flags gather over
        // all fifty. Without them, a function that returned the text untouched would pass.
        disturbed = disturbed || joined.size() > text.size();
        split = split || pieces.size() > 1;
    }
    QVERIFY(disturbed);
    QVERIFY(split);
}

// A core application is enough, so no display is needed. The moc output is included below because
// the Q_OBJECT class is declared in a source file, not a header.
QTEST_GUILESS_MAIN(tst_BoardModel)
#include "tst_board_model.moc"
