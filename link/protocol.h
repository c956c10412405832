#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <optional>
#include <variant>

// The line dialogue with the board: the command lines we build and the three answer forms
// we understand. Lines are printable ASCII; the carriage return that ends a line on the wire
// is not part of it.
namespace Quorlin {

inline constexpr int PortCount = 11;
inline constexpr int AdcChannelCount = 8;
// The ports in page order; there is no port I.
inline constexpr std::array<char, PortCount> PortLetters
    = { 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'J', 'K', 'L' };

// The page index 0..10 of a port letter, or -1 for anything else (lower case, 'I', ...).
int portIndex(char letter);
char portLetter(int index);

// Two upper-case hex digits, "00" to "FF".
QByteArray hexByte(quint8 value);

QByteArray writeDdrCommand(int port, quint8 value); // "WR_DDRB=3F"
QByteArray writePortCommand(int port, quint8 value); // "WR_PORTB=3F"
QByteArray writeDdrPrefix(int port); // "WR_DDRB="
QByteArray writePortPrefix(int port); // "WR_PORTB="
QByteArray readDdrCommand(int port); // "RD_DDRB"
QByteArray readPortCommand(int port); // "RD_PORTB"
QByteArray readAdcCommand(int channel); // "RD_ADC3"

// The value of the first n characters read as hex digits, most significant first; a
// character that is no hex digit counts 0, and n below 1 gives 0.
int HexToInt(QByteArrayView text, int n);

enum class Register { DDR, PORT };

struct RegisterAnswer
{
    Register reg;
    int port; // 0..10
    int value; // 0..255
    friend bool operator==(const RegisterAnswer &, const RegisterAnswer &) = default;
};

struct AdcAnswer
{
    int channel; // 0..7
    int value; // 0..4095, as received
    friend bool operator==(const AdcAnswer &, const AdcAnswer &) = default;
};

// No answer, a register answer or an ADC answer.
using Answer = std::variant<std::monostate, RegisterAnswer, AdcAnswer>;

// The answer checks: the decoded answer when the line is one, else nothing.
std::optional<RegisterAnswer> showDDR(QByteArrayView line);
std::optional<RegisterAnswer> showPORT(QByteArrayView line);
std::optional<AdcAnswer> showADC(QByteArrayView line);

// Dispatch of one received line by its prefix, which must stand at the very start.
Answer command(QByteArrayView line);

} // namespace Quorlin
