// The receive path without a window: received bytes framed into lines, whole and in pieces,
// and every line dispatched into a sink that stands for the register fields and ADC bars.

#include "adc/round_robin.h"
#include "link/line_buffer.h"
#include "link/protocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Quorlin;

namespace {

// Aborts so that the fuzzer records the input as failing, whether or not asserts are compiled in.
void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_receive: %s\n", what);
        std::abort();
    }
}

bool printable(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b >= 32 && b <= 126;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Digits read most significant first, any character that is no hex digit counting 0.
int hexValue(QByteArrayView digits)
{
    // "1G3" gives 1, 0 and 3, hence 0x103 = 259: a bad digit keeps its place and does not end the
    // number.
    int value = 0;
    for (const char c : digits) {
        const char u = upper(c);
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        value = value * 16 + digit;
    }
    return value;
}

// The framing written as plainly as possible, to hold LineBuffer against.
struct Reference
{
    std::vector<std::string> lines;
    std::string pending;

    // Characters beyond the cap are dropped, but the line still ends at the next CR with its first
    // MaxLength characters. Other unprintable bytes vanish without ending a line, and a CR with
    // nothing pending yields none: "AB", LF, "C", CR, CR gives the single line "ABC".
    void feed(QByteArrayView bytes)
    {
        for (const char c : bytes) {
            if (printable(c)) {
                if (qsizetype(pending.size()) < LineBuffer::MaxLength)
                    pending += c;
            } else if (c == '\r' && !pending.empty()) {
                lines.push_back(pending);
                pending.clear();
            }
        }
    }
};

// What the window keeps of the answers: register bytes and the shown ADC values.
struct Sink
{
    std::array<int, PortCount> ddr {};
    std::array<int, PortCount> port {};
    std::array<int, AdcChannelCount> adc {};
    // Must be filled in before the first line is applied, since adcAnswer() passes it to
    // adcDisplayValue().
    std::array<bool, AdcChannelCount> checked {};

    void registerAnswer(QByteArrayView line, const RegisterAnswer &answer)
    {
        const bool isDdr = answer.reg == Register::DDR;
        const QByteArrayView prefix = isDdr ? "RD_DDR" : "RD_PORT";
        // Prefix and length come first, because the indexing of letter, '=' and digits below
        // relies on them.
        require(line.startsWith(prefix), "register answer without its prefix");
        require(line.size() == prefix.size() + 4, "register answer of the wrong length");
        require(answer.port >= 0 && answer.port < PortCount, "port index out of range");
        require(portLetter(answer.port) == line[prefix.size()], "port letter decoded wrongly");
        require(line[prefix.size() + 1] == '=', "register answer without '='");
        require(answer.value >= 0 && answer.value <= 255, "register value out of range");
        require(answer.value == hexValue(line.last(2)), "register value decoded wrongly");
        const QByteArray shown = hexByte(quint8(answer.value));
        // The shown byte can match the received text only if both characters are hex digits: "G5"
        // decodes to 05 and is shown so. Lower case is raised first, as "3f" is shown as "3F".
        if (isHexDigit(line[line.size() - 2]) && isHexDigit(line[line.size() - 1])) {
            require(shown[0] == upper(line[line.size() - 2])
                    && shown[1] == upper(line[line.size() - 1]),
                "hex field differs from the digits received");
        }
        // The line is parsed a second time by the check for its own register, which must give the
        // same answer as command().
        const auto again = isDdr ? showDDR(line) : showPORT(line);
        require(again && *again == answer, "dispatch and answer check disagree");
        (isDdr ? ddr : port)[answer.port] = answer.value;
    }

    void adcAnswer(QByteArrayView line, const AdcAnswer &answer)
    {
        require(line.size() == 11 && line.startsWith("RD_ADC") && line[7] == '=',
            "ADC answer of the wrong shape");
        require(
            answer.channel >= 0 && answer.channel < AdcChannelCount, "ADC channel out of range");
        require(answer.channel == line[6] - '0', "ADC channel decoded wrongly");
        // Three digits reach 4095, beyond the scale of 1023, so a line ending in "=FFF" is a valid
        // answer here. Bringing it into 0..1023 is left to adcDisplayValue(), tested below.
        require(answer.value >= 0 && answer.value <= 0xFFF, "ADC value out of range");
        require(answer.value == hexValue(line.last(3)), "ADC value decoded wrongly");
        const auto again = showADC(line);
        require(again && *again == answer, "dispatch and answer check disagree");
        const int shown = adcDisplayValue(answer.value, checked[answer.channel]);
        require(shown >= 0 && shown <= 1023, "ADC display value out of range");
        adc[answer.channel] = shown;
    }

    void apply(QByteArrayView line)
    {
        require(!line.isEmpty(), "empty line handed on");
        require(line.size() <= LineBuffer::MaxLength, "line longer than the cap");
        for (const char c : line)
            require(printable(c), "unprintable byte in a line");

        // Tests the dispatch in both directions: an answer found must fit the line, and a line
        // without one must be refused by all three checks.
        const Answer answer = command(line);
        if (const auto *reg = std::get_if<RegisterAnswer>(&answer)) {
            registerAnswer(line, *reg);
        } else if (const auto *value = std::get_if<AdcAnswer>(&answer)) {
            adcAnswer(line, *value);
        } else {
            require(!showDDR(line) && !showPORT(line) && !showADC(line),
                "an answer the checks accept was not dispatched");
        }
    }
};

QList<QByteArray> frame(LineBuffer &buffer, QByteArrayView bytes)
{
    QList<QByteArray> lines;
    // The callback gets a view that does not own its bytes, so each line is copied before feed()
    // goes on.
    buffer.feed(bytes, [&](QByteArrayView line) { lines.append(line.toByteArray()); });
    return lines;
}

// Chunk lengths that depend on the input, so that a line split at any point gets tried.
quint32 nextRandom(quint32 &state)
{
    // A xorshift step: a state of 0 would stay 0, and every piece would then be one byte long.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

} // namespace

// Frames the same bytes three ways, by one LineBuffer in a single call, by the plain Reference and
// by a second LineBuffer in pieces. Only when all agree are the lines dispatched into the sink.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    LineBuffer whole;
    const QList<QByteArray> lines = frame(whole, bytes);

    Reference reference;
    reference.feed(bytes);
    // Equal counts are required first, so that the loop can index both lists by i.
    require(qsizetype(reference.lines.size()) == lines.size(), "line count differs");
    for (qsizetype i = 0; i < lines.size(); ++i)
        require(QByteArrayView(reference.lines[size_t(i)]) == lines[i], "line differs");
    require(QByteArrayView(reference.pending) == whole.pending(), "pending text differs");

    LineBuffer pieces;
    QList<QByteArray> pieceLines;
    // The seed depends on the size alone, so inputs of equal length are cut at the same points.
    // The pieces are 1 to 16 bytes long.
    quint32 state = quint32(size) * 2654435761u + 1u;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype len = qMin<qsizetype>(1 + nextRandom(state) % 16, bytes.size() - at);
        pieceLines += frame(pieces, bytes.sliced(at, len));
        at += len;
    }
    // The buffer must carry an unfinished line over from one call to the next; any loss at a cut
    // shows up here or in the pending text.
    require(pieceLines == lines, "lines depend on how the bytes were split");
    require(pieces.pending() == whole.pending(), "pending text depends on the split");

    Sink sink;
    // Bit n of the first byte checks channel n, so 0x05 checks channels 0 and 2. The same byte is
    // also part of the received data.
    for (int n = 0; n < AdcChannelCount; ++n)
        sink.checked[size_t(n)] = size > 0 && ((data[0] >> n) & 1) != 0;
    for (const QByteArray &line : lines)
        sink.apply(line);

    // Cleared only after the comparisons above, while an unfinished line may still be in the
    // buffer.
    pieces.clear();
    require(pieces.pending().isEmpty(), "clear left text behind");
    return 0;
}
