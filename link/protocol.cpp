/*
 * Builds the text of the board's commands and decodes its answers. Commands come without their
 * carriage return, which BoardLink::send adds. On the way back, command() picks a decoder by the
 * line's prefix, and the decoder accepts the line only if its length, its port or channel and its
 * '=' all fit.
 */
#include "link/protocol.h"

namespace Quorlin {

int portIndex(char letter)
{
    for (int i = 0; i < PortCount; ++i) {
        if (PortLetters[i] == letter)
            return i;
    }
    return -1;
}

char portLetter(int index)
{
    // Checked in debug builds only, so callers must pass an index in range, not the -1 of a failed
    // portIndex().
    Q_ASSERT(index >= 0 && index < PortCount);
    return PortLetters[index];
}

QByteArray hexByte(quint8 value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    // High digit first: 0xA5 gives "A5". There is no terminating zero, hence the explicit length
    // below.
    const char text[2] = { digits[value >> 4], digits[value & 0x0f] };
    return QByteArray(text, 2);
}

QByteArray writeDdrPrefix(int port)
{
    return QByteArray("WR_DDR") + portLetter(port) + '=';
}

QByteArray writePortPrefix(int port)
{
    return QByteArray("WR_PORT") + portLetter(port) + '=';
}

QByteArray writeDdrCommand(int port, quint8 value)
{
    return writeDdrPrefix(port) + hexByte(value);
}

QByteArray writePortCommand(int port, quint8 value)
{
    return writePortPrefix(port) + hexByte(value);
}

QByteArray readDdrCommand(int port)
{
    return QByteArray("RD_DDR") + portLetter(port);
}

QByteArray readPortCommand(int port)
{
    return QByteArray("RD_PORT") + portLetter(port);
}

QByteArray readAdcCommand(int channel)
{
    Q_ASSERT(channel >= 0 && channel < AdcChannelCount);
    // The channel is a single digit, which holds for channels below ten.
    return QByteArray("RD_ADC") + char('0' + channel);
}

static int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

// Reads at most n digits and stops early at the end of the text. A character that is not a hex
// digit counts as 0, so "1G" gives 16 and no error.
int HexToInt(QByteArrayView text, int n)
{
    // Unsigned, so that an overlong count wraps instead of overflowing.
    unsigned result = 0;
    for (int i = 0; i < n && i < text.size(); ++i)
        result = result * 16 + unsigned(hexDigit(text[i]));
    return int(result);
}

// Both register answers have the same shape: prefix, port letter, '=', two digits.
static std::optional<RegisterAnswer> registerAnswer(
    QByteArrayView line, QByteArrayView prefix, Register reg)
{
    const qsizetype at = prefix.size();
    // The 4 are the port letter, '=' and two digits; with the six characters of "RD_DDR" the line
    // must have exactly 10. The length is tested first, so the indexing below stays inside the
    // line.
    if (line.size() != at + 4 || !line.startsWith(prefix))
        return std::nullopt;
    const int port = portIndex(line[at]);
    if (port < 0 || line[at + 1] != '=')
        return std::nullopt;
    return RegisterAnswer { reg, port, HexToInt(line.sliced(at + 2), 2) };
}

std::optional<RegisterAnswer> showDDR(QByteArrayView line)
{
    return registerAnswer(line, "RD_DDR", Register::DDR);
}

std::optional<RegisterAnswer> showPORT(QByteArrayView line)
{
    return registerAnswer(line, "RD_PORT", Register::PORT);
}

std::optional<AdcAnswer> showADC(QByteArrayView line)
{
    // 6 for the prefix, then channel digit, '=' and three hex digits: "RD_ADC3=1FF" gives channel
    // 3 and value 511.
    if (line.size() != 11 || !line.startsWith("RD_ADC"))
        return std::nullopt;
    const char digit = line[6];
    if (digit < '0' || digit > '7' || line[7] != '=')
        return std::nullopt;
    return AdcAnswer { digit - '0', HexToInt(line.sliced(8), 3) };
}

Answer command(QByteArrayView line)
{
    // "RD_DDR" is tested before "RD_PORT" and "RD_ADC"; none is a prefix of another.
    if (line.startsWith("RD_DDR")) {
        if (auto answer = showDDR(line))
            return *answer;
    } else if (line.startsWith("RD_PORT")) {
        if (auto answer = showPORT(line))
            return *answer;
    } else if (line.startsWith("RD_ADC")) {
        if (auto answer = showADC(line))
            return *answer;
    }
    // Any other line, or a malformed answer, ends here; BoardLink::receive then adds no answer but
    // still passes the line on.
    return std::monostate {};
}

} // namespace Quorlin
