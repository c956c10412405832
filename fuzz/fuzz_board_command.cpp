// The simulated board's command handling: received bytes in pieces at changing times, with
// echo and line ends chosen by the first byte, every answer held against a plain reading of
// the command set and a shadow of the registers, and every answer disturbed by the line
// noise must still read the same.

#include "sim/board_model.h"
#include "sim/board_session.h"
#include "sim/line_noise.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QRandomGenerator>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

using QuorlinSim::BoardModel;
using QuorlinSim::BoardSession;

namespace {

// Ends the process with abort(), which the fuzzer takes as a failure of the current input. Unlike
// assert(), the check also runs in builds with NDEBUG.
void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_board_command: %s\n", what);
        std::abort();
    }
}

// The letters leave out I, so H is 7, J is 8 and L is 10. A lower-case letter gives -1.
int letterIndex(char c)
{
    static constexpr char letters[] = "ABCDEFGHJKL";
    for (int i = 0; i < 11; ++i) {
        if (letters[i] == c)
            return i;
    }
    return -1;
}

// Takes both cases, because a write may carry its digits in either; checkReply() refuses lower
// case in answers by a test of its own.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// What a line asks of the board, read as plainly as the command set is written.
struct Request
{
    // Error is the default, so classify() can return an empty Request for whatever fits no form.
    enum Kind { Error, Help, WriteDdr, WritePort, ReadDdr, ReadPort, ReadAdc } kind = Error;
    int index = -1; // port or channel
    int value = -1; // byte to write
};

// Accepts a line only when it matches a form to the last character, so a trailing space makes it
// an Error. "WR_DDRB=3f" has the length 6 + 4 and yields port 1 and the value 3 * 16 + 15 = 63.
Request classify(QByteArrayView line)
{
    if (line == "HELP")
        return { Request::Help };
    for (const auto &[prefix, kind] : { std::pair { QByteArrayView("WR_DDR"), Request::WriteDdr },
             std::pair { QByteArrayView("WR_PORT"), Request::WritePort } }) {
        const qsizetype n = prefix.size();
        // The length is tested first, which keeps the indexes up to n + 3 inside the line.
        if (line.size() == n + 4 && line.startsWith(prefix) && line[n + 1] == '=') {
            const int port = letterIndex(line[n]);
            const int hi = hexValue(line[n + 2]);
            const int lo = hexValue(line[n + 3]);
            if (port >= 0 && hi >= 0 && lo >= 0)
                return { kind, port, hi * 16 + lo };
        }
    }
    if (line.size() == 7 && line.startsWith("RD_DDR") && letterIndex(line[6]) >= 0)
        return { Request::ReadDdr, letterIndex(line[6]) };
    if (line.size() == 8 && line.startsWith("RD_PORT") && letterIndex(line[7]) >= 0)
        return { Request::ReadPort, letterIndex(line[7]) };
    if (line.size() == 7 && line.startsWith("RD_ADC") && line[6] >= '0' && line[6] <= '7')
        return { Request::ReadAdc, line[6] - '0' };
    return {};
}

// The registers as the dialogue so far has written them.
struct Shadow
{
    std::array<int, BoardModel::PortCount> ddr {};
    std::array<int, BoardModel::PortCount> port {};
};

// Holds one reply against the request and applies a write to the shadow.
void checkReply(QByteArrayView line, const QByteArray &reply, const QByteArray &end, qint64 nowMs,
    Shadow &shadow)
{
    const Request request = classify(line);
    switch (request.kind) {
    case Request::Error:
        require(reply == "ERR" + end, "an invalid line not answered ERR");
        return;
    case Request::Help: {
        // Each help line ends in CR LF whatever line end is set, so end plays no part here.
        QByteArray text;
        for (const QByteArray &l : BoardSession::helpLines())
            text += l + "\r\n";
        require(reply == text, "HELP answered wrongly");
        return;
    }
    case Request::WriteDdr:
    case Request::WritePort:
        // The shadow takes the value once OK has been seen, and later reads are held against it,
        // so replies must be checked in the order of their requests.
        require(reply == "OK" + end, "a valid write not answered OK");
        (request.kind == Request::WriteDdr ? shadow.ddr : shadow.port)[size_t(request.index)]
            = request.value;
        return;
    default:
        break;
    }

    const int digits = request.kind == Request::ReadAdc ? 3 : 2;
    const QByteArray head = line.toByteArray() + '=';
    // Length, head and end together leave just the digits open, and they keep the slice below in
    // range. "RD_ADC3=1FF" with a CR is 8 + 3 + 1 = 12 characters.
    require(reply.size() == head.size() + digits + end.size() && reply.startsWith(head)
            && reply.endsWith(end),
        "a read answered in the wrong shape");
    const QByteArrayView digitText = QByteArrayView(reply).sliced(head.size(), digits);
    int value = 0;
    for (const char c : digitText) {
        require(hexValue(c) >= 0 && !(c >= 'a' && c <= 'f'), "answer digits not upper-case hex");
        value = value * 16 + hexValue(c);
    }
    const auto at = size_t(request.index);
    if (request.kind == Request::ReadDdr) {
        require(value == shadow.ddr[at], "RD_DDR differs from what was written");
    } else if (request.kind == Request::ReadPort) {
        // A 1 in the direction register makes the bit an output, read from the latch; a 0 makes it
        // an input, read from the pins. With direction F0, latch A5 and pins 3C the answer must be
        // A0 + 0C = AC.
        const int out = shadow.ddr[at];
        require((value & out) == (shadow.port[at] & out), "output bits differ from the latch");
        require((value & ~out & 0xFF) == (BoardModel::inputLevels(request.index, nowMs) & ~out),
            "input bits differ from the pins");
    } else {
        require(value <= BoardModel::AdcMax, "ADC value above 1023");
        // The signal is computed again from channel and time, so nowMs must be the very time given
        // to the session.
        require(value == BoardModel::adcSignal(request.index, nowMs), "ADC value differs");
    }
}

// Keeps CR and printable characters. LF is dropped, so noise may add or lose one without changing
// the result.
QByteArray kept(QByteArrayView bytes)
{
    QByteArray out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 13 || (b >= 32 && b <= 126))
            out.append(c);
    }
    return out;
}

void checkNoise(const QByteArray &reply, QRandomGenerator &random)
{
    QByteArray joined;
    for (const QByteArray &piece : QuorlinSim::noisyPieces(reply, random)) {
        require(!piece.isEmpty(), "an empty piece of a noisy answer");
        joined += piece;
    }
    require(kept(joined) == kept(reply), "noise changed what a receiver keeps");
}

} // namespace

// Bit 0 of the first byte turns the echo on and bit 1 selects CR LF, so 3 means both; the
// remaining bytes are what the board receives.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool echo = data[0] & 1;
    const bool crlf = data[0] & 2;
    const QByteArray end = crlf ? "\r\n" : "\r";
    const QByteArrayView bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    BoardModel model;
    BoardSession session(model);
    session.setEcho(echo);
    session.setCrLf(crlf);
    Shadow shadow;
    // Seeded from the input alone, so a failing input replays with the same pieces, times and
    // noise.
    QRandomGenerator random(quint32(size) * 2654435761u ^ data[0]);

    // Times move on as a clock does, now and then by a large step.
    qint64 nowMs = random.bounded(1000);
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype len = qMin<qsizetype>(1 + random.bounded(24), bytes.size() - at);
        // One step in eight is a large one of whole seconds. It is widened before the
        // multiplication, since 2^30 * 1000 does not fit in 32 bits.
        nowMs += random.bounded(8) == 0 ? qint64(random.bounded(1u << 30)) * 1000
                                        : random.bounded(300);
        for (const BoardSession::Exchange &x : session.feed(bytes.sliced(at, len), nowMs)) {
            require(!x.request.isEmpty(), "an exchange for an empty line");
            require(x.request.size() <= BoardSession::MaxLineLength, "request over the cap");
            for (const char c : x.request)
                require(c >= 32 && c <= 126, "unprintable byte kept in a request");
            require(x.echo == (echo ? x.request + end : QByteArray()), "echo wrong");
            checkReply(x.request, x.reply, end, nowMs, shadow);
            checkNoise(x.reply, random);
        }
        at += len;
    }
    // Catches what no read in the input has shown, such as a latch bit written while its pin is an
    // input.
    for (int p = 0; p < BoardModel::PortCount; ++p) {
        require(model.ddr(p) == shadow.ddr[size_t(p)], "DDR register differs from the shadow");
        require(model.portLatch(p) == shadow.port[size_t(p)], "port latch differs");
    }

    // The same bytes taken as one line without framing, as answer() is also offered.
    BoardModel rawModel;
    // A fresh model and shadow, so that writes from the framed run do not count here. The line may
    // now hold a CR or unprintable bytes, exceed the cap or be empty, and must then be answered
    // ERR.
    BoardSession raw(rawModel);
    raw.setCrLf(crlf);
    Shadow rawShadow;
    checkReply(bytes, raw.answer(bytes, nowMs), end, nowMs, rawShadow);
    return 0;
}
