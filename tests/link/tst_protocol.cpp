/*
 * Checks the text protocol in both directions: the builders of read and write commands, and
 * command(), which turns a received line into an Answer with a register value, an ADC value or
 * neither. The tables cover each direction by itself, with HexToInt and the port letters
 * underneath. The last test joins the two by answering built requests, so a prefix or letter
 * changed on one side alone shows up. The functions are called directly, without a port or a link.
 */
#include "link/protocol.h"

#include <QTest>

using namespace Quorlin;

namespace {

// One readable line per outcome, so that a failing row shows what the dispatch made of it.
QByteArray describe(const Answer &answer)
{
    // get_if gives null unless the variant holds that type, so an answer that is neither kind
    // falls through to the last line.
    if (const auto *reg = std::get_if<RegisterAnswer>(&answer)) {
        // The literal is wrapped in a QByteArray so that + joins text; a bare literal plus a char
        // would move the pointer.
        return QByteArray(reg->reg == Register::DDR ? "DDR " : "PORT ") + portLetter(reg->port)
            + ' ' + QByteArray::number(reg->value);
    }
    if (const auto *adc = std::get_if<AdcAnswer>(&answer))
        return "ADC " + QByteArray::number(adc->channel) + ' ' + QByteArray::number(adc->value);
    return "none";
}

} // namespace

// The line dialogue: what each received line dispatches to, the hex decoder and the command
// lines we build.
class tst_Protocol : public QObject
{
    Q_OBJECT

private slots:
    void dispatch_data();
    void dispatch();
    void hexToInt_data();
    void hexToInt();
    void commandBuilders_data();
    void commandBuilders();
    void portLetters_data();
    void portLetters();
    void builtRequestsAnsweredRoundTrip();
};

// An accepted line has a fixed length, 10 for DDR and 11 for PORT and ADC, with = right before the
// digits. Prefix and port letter must match in case; the hex digits need not.
void tst_Protocol::dispatch_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("outcome");

    // Accepted answers.
    QTest::newRow("DDR answer") << QByteArray("RD_DDRB=3F") << QByteArray("DDR B 63");
    QTest::newRow("PORT answer of the last port")
        << QByteArray("RD_PORTL=FF") << QByteArray("PORT L 255");
    QTest::newRow("lower-case hex digits") << QByteArray("RD_DDRB=3f") << QByteArray("DDR B 63");
    // A bad digit does not reject the line, it counts 0: G1 is 0 * 16 + 1 = 1, and 1G below is 1 *
    // 16 + 0 = 16.
    QTest::newRow("non-hex first digit counts 0")
        << QByteArray("RD_DDRB=G1") << QByteArray("DDR B 1");
    QTest::newRow("non-hex second digit counts 0")
        << QByteArray("RD_DDRB=1G") << QByteArray("DDR B 16");
    // The letters run from A to L without I, so H has index 7 and J index 8. Counting on from A by
    // character code would be one too high from J onwards.
    QTest::newRow("port J follows H") << QByteArray("RD_DDRJ=80") << QByteArray("DDR J 128");
    QTest::newRow("first port, zero") << QByteArray("RD_PORTA=00") << QByteArray("PORT A 0");
    QTest::newRow("PORT answer mixed case")
        << QByteArray("RD_PORTK=a5") << QByteArray("PORT K 165");
    QTest::newRow("ADC answer") << QByteArray("RD_ADC3=1FF") << QByteArray("ADC 3 511");
    // Three hex digits reach 4095 and the dispatch sets no lower limit, so a caller that needs 0
    // to 1023 has to see to that itself.
    QTest::newRow("ADC answer above 1023 passes")
        << QByteArray("RD_ADC3=FFF") << QByteArray("ADC 3 4095");
    QTest::newRow("ADC first channel") << QByteArray("RD_ADC0=000") << QByteArray("ADC 0 0");
    QTest::newRow("ADC last channel") << QByteArray("RD_ADC7=3FF") << QByteArray("ADC 7 1023");
    QTest::newRow("ADC all digits non-hex") << QByteArray("RD_ADC5=xyz") << QByteArray("ADC 5 0");

    // Rejected by a validation step.
    QTest::newRow("DDR length 11, trailing blank")
        << QByteArray("RD_DDRB=3F ") << QByteArray("none");
    QTest::newRow("DDR length 9") << QByteArray("RD_DDRB=3") << QByteArray("none");
    QTest::newRow("DDR lower-case port letter") << QByteArray("RD_DDRb=3F") << QByteArray("none");
    QTest::newRow("DDR no port I") << QByteArray("RD_DDRI=3F") << QByteArray("none");
    QTest::newRow("DDR colon instead of =") << QByteArray("RD_DDRB:3F") << QByteArray("none");
    QTest::newRow("PORT no port I") << QByteArray("RD_PORTI=00") << QByteArray("none");
    // Ten characters are right for a DDR answer but one short for PORT, so the length has to be
    // checked for each kind by itself.
    QTest::newRow("PORT length 10 like a DDR answer")
        << QByteArray("RD_PORTB=3") << QByteArray("none");
    QTest::newRow("PORT length 12") << QByteArray("RD_PORTB=3F0") << QByteArray("none");
    QTest::newRow("PORT colon instead of =") << QByteArray("RD_PORTB:3F") << QByteArray("none");
    QTest::newRow("ADC channel 8") << QByteArray("RD_ADC8=100") << QByteArray("none");
    QTest::newRow("ADC channel is a letter") << QByteArray("RD_ADCA=100") << QByteArray("none");
    QTest::newRow("ADC length 10") << QByteArray("RD_ADC3=1F") << QByteArray("none");
    QTest::newRow("ADC length 12") << QByteArray("RD_ADC3=1FF0") << QByteArray("none");
    QTest::newRow("ADC colon instead of =") << QByteArray("RD_ADC3:1FF") << QByteArray("none");
    // A request echoed back has a known prefix but no value, and must not be taken for an answer
    // of 0.
    QTest::newRow("bare echo RD_ADC0") << QByteArray("RD_ADC0") << QByteArray("none");
    QTest::newRow("bare echo RD_PORTB") << QByteArray("RD_PORTB") << QByteArray("none");
    QTest::newRow("bare echo RD_DDRB") << QByteArray("RD_DDRB") << QByteArray("none");

    // Not dispatched at all.
    QTest::newRow("leading blank") << QByteArray(" RD_DDRB=3F") << QByteArray("none");
    QTest::newRow("lower-case prefix") << QByteArray("rd_ddrB=3F") << QByteArray("none");
    QTest::newRow("echo of a write") << QByteArray("WR_DDRB=3F") << QByteArray("none");
    // The prefix counts at the start of the line alone. The reply to HELP below holds RD_ names as
    // well and stays log text.
    QTest::newRow("prefix inside the line") << QByteArray("xRD_ADC3=1FF") << QByteArray("none");

    // Log text only.
    QTest::newRow("OK") << QByteArray("OK") << QByteArray("none");
    QTest::newRow("HELP") << QByteArray("HELP") << QByteArray("none");
    QTest::newRow("reply to HELP")
        << QByteArray("Commands: RD_DDRx RD_PORTx RD_ADCn WR_DDRx=hh WR_PORTx=hh")
        << QByteArray("none");
    // Shorter than any prefix, so the comparison must cope with a line that ends early.
    QTest::newRow("single character") << QByteArray("R") << QByteArray("none");
}

void tst_Protocol::dispatch()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, outcome);
    QCOMPARE(describe(command(line)), outcome);
}

// Digits are read from the left, the value so far times 16 plus the next one: 1FF gives (1 * 16 +
// 15) * 16 + 15 = 511.
void tst_Protocol::hexToInt_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("value");

    QTest::newRow("two digits") << QByteArray("3F") << 2 << 63;
    QTest::newRow("two digits, largest") << QByteArray("FF") << 2 << 255;
    QTest::newRow("three digits") << QByteArray("1FF") << 3 << 511;
    QTest::newRow("three digits, largest") << QByteArray("FFF") << 3 << 4095;
    QTest::newRow("mixed case") << QByteArray("aBc") << 3 << 0xABC;
    QTest::newRow("decimal digits") << QByteArray("09") << 2 << 9;
    QTest::newRow("non-hex first counts 0") << QByteArray("G1") << 2 << 1;
    QTest::newRow("non-hex last counts 0") << QByteArray("1G") << 2 << 16;
    QTest::newRow("all non-hex") << QByteArray(" z") << 2 << 0;
    QTest::newRow("only the first n characters") << QByteArray("1FF7") << 3 << 511;
    QTest::newRow("n = 1") << QByteArray("3F") << 1 << 3;
    QTest::newRow("n = 0 gives 0") << QByteArray("3F") << 0 << 0;
    QTest::newRow("n negative gives 0") << QByteArray("3F") << -1 << 0;
    // The missing third digit is not counted as 0, which would give 3F0, or 1008. The value stays
    // 3 * 16 + 15 = 63.
    QTest::newRow("n beyond the text reads the text alone") << QByteArray("3F") << 3 << 63;
}

void tst_Protocol::hexToInt()
{
    QFETCH(QByteArray, text);
    QFETCH(int, n);
    QFETCH(int, value);
    QCOMPARE(HexToInt(text, n), value);
}

// The builders run while the table is filled, so the test itself has two texts to compare. Ports
// go in by index: 0 is A, 1 is B, 8 is J, 9 is K and 10 is L.
void tst_Protocol::commandBuilders_data()
{
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("write DDR") << writeDdrCommand(1, 0x3F) << QByteArray("WR_DDRB=3F");
    QTest::newRow("write PORT, last port, zero")
        << writePortCommand(10, 0x00) << QByteArray("WR_PORTL=00");
    QTest::newRow("write PORT") << writePortCommand(1, 0x3F) << QByteArray("WR_PORTB=3F");
    // Answers are read in either case, but the commands built here have upper-case digits.
    QTest::newRow("write DDR upper-case digits")
        << writeDdrCommand(0, 0xAB) << QByteArray("WR_DDRA=AB");
    // A prefix ends with the = and is a command still without its value.
    QTest::newRow("write DDR prefix") << writeDdrPrefix(8) << QByteArray("WR_DDRJ=");
    QTest::newRow("write PORT prefix") << writePortPrefix(9) << QByteArray("WR_PORTK=");
    QTest::newRow("read DDR") << readDdrCommand(1) << QByteArray("RD_DDRB");
    QTest::newRow("read PORT") << readPortCommand(1) << QByteArray("RD_PORTB");
    QTest::newRow("read ADC first") << readAdcCommand(0) << QByteArray("RD_ADC0");
    QTest::newRow("read ADC last") << readAdcCommand(7) << QByteArray("RD_ADC7");
    QTest::newRow("hex byte zero") << hexByte(0) << QByteArray("00");
    QTest::newRow("hex byte upper case") << hexByte(0xa5) << QByteArray("A5");
}

void tst_Protocol::commandBuilders()
{
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, expected);
    QCOMPARE(built, expected);
}

void tst_Protocol::portLetters_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<int>("index");

    // The array also holds a closing NUL, so the loop counts the 11 letters and does not go by the
    // array's size.
    const char pages[] = "ABCDEFGHJKL";
    for (int i = 0; i < 11; ++i)
        QTest::addRow("port %c", pages[i]) << pages[i] << i;
    QTest::newRow("no port I") << 'I' << -1;
    QTest::newRow("lower case") << 'b' << -1;
    QTest::newRow("beyond L") << 'M' << -1;
    QTest::newRow("digit") << '1' << -1;
}

void tst_Protocol::portLetters()
{
    QFETCH(char, letter);
    QFETCH(int, index);
    QCOMPARE(portIndex(letter), index);
    // -1 is no index to build a command from, so the rows without a port end here.
    if (index < 0)
        return;
    // portLetter must undo portIndex, and the four builders below must put in the same letter.
    QCOMPARE(portLetter(index), letter);
    QCOMPARE(writeDdrPrefix(index), QByteArray("WR_DDR") + letter + '=');
    QCOMPARE(writePortPrefix(index), QByteArray("WR_PORT") + letter + '=');
    QCOMPARE(readDdrCommand(index), QByteArray("RD_DDR") + letter);
    QCOMPARE(readPortCommand(index), QByteArray("RD_PORT") + letter);
}

void tst_Protocol::builtRequestsAnsweredRoundTrip()
{
    // Each answer is its request with "=" and the value appended.
    for (int port = 0; port < PortCount; ++port) {
        // The lowest value, the highest and one with two different digits, where swapped digits
        // would show.
        for (const int value : { 0x00, 0x5A, 0xFF }) {
            // hexByte gives two digits for 0 as well; with one digit the answer would be a
            // character short and be rejected.
            const QByteArray digits = hexByte(quint8(value));
            // QCOMPARE wants the same type on both sides, so the expected value is wrapped in an
            // Answer.
            QCOMPARE(command(readDdrCommand(port) + '=' + digits),
                Answer(RegisterAnswer { Register::DDR, port, value }));
            QCOMPARE(command(readPortCommand(port) + '=' + digits),
                Answer(RegisterAnswer { Register::PORT, port, value }));
        }
    }
    for (int channel = 0; channel < AdcChannelCount; ++channel) {
        // 2A7 is 2 * 256 + 10 * 16 + 7 = 679; its three digits differ, so a wrong order would
        // show.
        QCOMPARE(command(readAdcCommand(channel) + "=2A7"), Answer(AdcAnswer { channel, 0x2A7 }));
    }
}

// The functions under test need neither an event loop nor an application object.
QTEST_APPLESS_MAIN(tst_Protocol)
#include "tst_protocol.moc"
