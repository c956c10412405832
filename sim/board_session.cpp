/*
 * Bytes from the line are gathered into a command, which a carriage return completes and which is
 * then run against the shared board model. The unfinished command and its overflow mark live in
 * the session, so a command may arrive split over several calls to feed(), while one call may also
 * complete several. Register writes change the model that later reads report, so the order of
 * lines matters. The caller's time reaches only port and ADC reads, and lines completed in one
 * call share it.
 */
#include "board_session.h"

#include <optional>

namespace QuorlinSim {

namespace {

std::optional<int> hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return std::nullopt;
}

// Exactly two hex digits, either case.
std::optional<quint8> hexByte(QByteArrayView text)
{
    if (text.size() != 2)
        return std::nullopt;
    const auto hi = hexDigit(text[0]);
    const auto lo = hexDigit(text[1]);
    if (!hi || !lo)
        return std::nullopt;
    // For "5A" this gives 5 * 16 + 10 = 90.
    return quint8(*hi * 16 + *lo);
}

// Pads with zeros but never cuts: 10 with two digits gives "0A", and a value needing more digits
// keeps them all.
QByteArray upperHex(int value, int digits)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(digits, '0');
}

// The port index of the letter that follows a prefix, when the line has exactly one there.
int portAfter(QByteArrayView line, QByteArrayView prefix)
{
    if (line.size() != prefix.size() + 1 || !line.startsWith(prefix))
        return -1;
    return BoardModel::portIndex(line.back());
}

} // namespace

QList<BoardSession::Exchange> BoardSession::feed(QByteArrayView bytes, qint64 nowMs)
{
    QList<Exchange> done;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 13) {
            if (m_overlong) {
                // The line kept here, and echoed, is only its first MaxLineLength characters; the
                // command is not run.
                done.append({ m_line, m_echo ? ended(m_line) : QByteArray(), ended("ERR") });
            } else if (!m_line.isEmpty()) {
                done.append(
                    { m_line, m_echo ? ended(m_line) : QByteArray(), answer(m_line, nowMs) });
            }
            // Cleared only after the exchange is built, as answer() works on a view of this
            // buffer.
            m_line.clear();
            m_overlong = false;
        } else if (b >= 32 && b <= 126) {
            if (m_line.size() < MaxLineLength)
                m_line.append(c);
            else
                m_overlong = true;
        }
    }
    return done;
}

QByteArray BoardSession::answer(QByteArrayView line, qint64 nowMs)
{
    const QByteArray ok = ended("OK");
    const QByteArray err = ended("ERR");

    if (line == "HELP") {
        QByteArray text;
        for (const QByteArray &l : helpLines())
            text += l + "\r\n";
        return text;
    }
    if (line.startsWith("WR_DDR") || line.startsWith("WR_PORT")) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            return err;
        // With nothing after the '=' the view is empty, which hexByte() refuses; a second '='
        // fails there too.
        const auto value = hexByte(line.sliced(eq + 1));
        const QByteArrayView head = line.first(eq);
        if (!value)
            return err;
        if (const int port = portAfter(head, "WR_DDR"); port >= 0) {
            m_model.setDdr(port, *value);
            return ok;
        }
        if (const int port = portAfter(head, "WR_PORT"); port >= 0) {
            m_model.setPort(port, *value);
            return ok;
        }
        return err;
    }
    if (const int port = portAfter(line, "RD_DDR"); port >= 0)
        return ended(line.toByteArray() + '=' + upperHex(m_model.ddr(port), 2));
    if (const int port = portAfter(line, "RD_PORT"); port >= 0)
        return ended(line.toByteArray() + '=' + upperHex(m_model.readPort(port, nowMs), 2));
    // The length is tested first so that line[6] exists, and the digit range keeps the channel
    // within the model's eight.
    if (line.size() == 7 && line.startsWith("RD_ADC") && line[6] >= '0' && line[6] <= '7') {
        const int channel = line[6] - '0';
        // Three digits hold the largest reading, 1023 = 3FF; 512 is sent as "200".
        return ended(line.toByteArray() + '=' + upperHex(m_model.adc(channel, nowMs), 3));
    }
    return err;
}

QList<QByteArray> BoardSession::helpLines()
{
    // Indented so that no help line starts like an answer.
    return {
        "Quorlin board simulator, commands end with CR:",
        "  WR_DDRx=hh   write data-direction register of port x (A-H, J-L)",
        "  WR_PORTx=hh  write port register of port x",
        "  RD_DDRx      read data-direction register of port x",
        "  RD_PORTx     read port: outputs as written, inputs as driven",
        "  RD_ADCn      read ADC channel n (0-7), 000-3FF",
        "  HELP         this text",
    };
}

QByteArray BoardSession::ended(QByteArray line) const
{
    return line + (m_crLf ? "\r\n" : "\r");
}

} // namespace QuorlinSim
