/*
 * Checks how received bytes are cut into lines, once on LineBuffer alone and once through
 * BoardLink on a fake port, both over the same table. A carriage return ends a line, other bytes
 * outside 32 to 126 are dropped, and an empty line is not reported. Two further tests feed the
 * buffer alone: a run that reaches or passes MaxLength, and a random stream whose lines must not
 * depend on where it is cut.
 */
#include "link/board_link.h"
#include "link/line_buffer.h"
#include "support/fake_serial_line.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Returns the finished lines of all feeds together. Text without an end stays in the buffer, where
// the caller can look at it with pending().
QList<QByteArray> feedAll(LineBuffer &buffer, const QList<QByteArray> &feeds)
{
    QList<QByteArray> lines;
    for (const QByteArray &bytes : feeds)
        buffer.feed(bytes, [&](QByteArrayView line) { lines.append(line.toByteArray()); });
    return lines;
}

// Both ends of the range are included, and a skip outside it, such as -1, leaves nothing out. The
// counter is an int because an 8-bit one could not pass 255 to end the loop.
QByteArray bytesExcept(int from, int to, int skip)
{
    QByteArray out;
    for (int b = from; b <= to; ++b) {
        if (b != skip)
            out.append(char(b));
    }
    return out;
}

} // namespace

// Received bytes into lines: what is kept, what ends a line, and the cap on a line that
// never ends.
class tst_LineBuffer : public QObject
{
    Q_OBJECT

private slots:
    void framing_data();
    void framing();
    // Qt Test finds a table by the test's name plus _data, so this passes on the rows of framing.
    void boardLinkFraming_data() { framing_data(); }
    void boardLinkFraming();
    void longRunIsCapped_data();
    void longRunIsCapped();
    void randomBytesFrameAlikeInAnyChunks();
};

void tst_LineBuffer::framing_data()
{
    QTest::addColumn<QList<QByteArray>>("feeds");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QByteArray>("pending");

    using L = QList<QByteArray>;
    QTest::newRow("CR LF gives one line")
        << L { "RD_DDRB=3F\r\n" } << L { "RD_DDRB=3F" } << QByteArray();
    QTest::newRow("LF neither ends nor joins") << L { "AB\nCD\r" } << L { "ABCD" } << QByteArray();
    QTest::newRow("CR CR gives none") << L { "\r\r" } << L {} << QByteArray();
    QTest::newRow("line split over two feeds")
        << L { "RD_DD", "RB=3F\r" } << L { "RD_DDRB=3F" } << QByteArray();
    QTest::newRow("a line in each of two feeds")
        << L { "OK\r", "RD_ADC0=1FF\r" } << L { "OK", "RD_ADC0=1FF" } << QByteArray();
    QTest::newRow("two lines in one feed, in order")
        << L { "OK\rRD_ADC3=1FF\r" } << L { "OK", "RD_ADC3=1FF" } << QByteArray();
    QTest::newRow("one byte per feed")
        << L { "R", "D", "_", "A", "D", "C", "0", "\r" } << L { "RD_ADC0" } << QByteArray();
    QTest::newRow("tab inside a line dropped")
        << L { "RD_D\tDRB=3F\r" } << L { "RD_DDRB=3F" } << QByteArray();
    // The length 6 is given because the text would otherwise end at the NUL. The second feed is
    // split into three literals since a hex escape also takes in the hex digits that follow it,
    // here B and 3F.
    QTest::newRow("NUL, 127 and 228 inside a line dropped") << L { QByteArray("RD_\0DD", 6),
        "R\x7f"
        "B=\xe4"
        "3F\r" } << L { "RD_DDRB=3F" } << QByteArray();
    // The 31 control bytes and the 129 from 127 to 255 come before the X, and the X alone is left.
    QTest::newRow("every non-printable byte but CR dropped")
        << L { bytesExcept(0, 31, 13) + bytesExcept(127, 255, -1) + "X\r" } << L { "X" }
        << QByteArray();
    // Cut to RD_PORTB=3F, a broken reply would become a valid answer. Passed on whole, it fails
    // the length check of the protocol.
    QTest::newRow("an overlong answer is kept whole, not cut to a valid one")
        << L { "RD_PORTB=3F0\r" } << L { "RD_PORTB=3F0" } << QByteArray();
    QTest::newRow("a long reply is kept whole")
        << L { QByteArray(200, 'x') + '\r' } << L { QByteArray(200, 'x') } << QByteArray();
    QTest::newRow("blank and tilde are printable") << L { " ~\r" } << L { " ~" } << QByteArray();
    QTest::newRow("non-printables alone make no line")
        << L { "\n\t\r\x7f\r" } << L {} << QByteArray();
    QTest::newRow("text without CR stays pending") << L { "RD_AD" } << L {} << QByteArray("RD_AD");
    QTest::newRow("pending text is the front of the next line")
        << L { "AB", "\n", "CD\rE" } << L { "ABCD" } << QByteArray("E");
    QTest::newRow("empty feed") << L { "" } << L {} << QByteArray();
}

void tst_LineBuffer::framing()
{
    QFETCH(QList<QByteArray>, feeds);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, pending);

    LineBuffer buffer;
    QCOMPARE(feedAll(buffer, feeds), lines);
    QCOMPARE(buffer.pending().toByteArray(), pending);
    // In rows that leave text pending, such as RD_AD, this shows that clear drops it.
    buffer.clear();
    QVERIFY(buffer.pending().isEmpty());
}

void tst_LineBuffer::boardLinkFraming()
{
    QFETCH(QList<QByteArray>, feeds);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, pending);

    FakeSerialLine port;
    BoardLink link(&port);
    QList<QByteArray> received;
    qsizetype events = 0;
    bool countsAgree = true;
    connect(&link, &BoardLink::received, this, [&](const Quorlin::ReceiveResult &result) {
        ++events;
        const qsizetype before = received.size();
        result.forEachLine([&](QByteArrayView line) { received.append(line.toByteArray()); });
        countsAgree = countsAgree && received.size() - before == result.lineCount;
    });

    // An empty feed is no arrival, but a feed that finishes no line is one: AB, a line feed and CD
    // with CR and E make three results and a single line.
    qsizetype arrivals = 0;
    for (const QByteArray &bytes : feeds) {
        port.arrive(bytes);
        arrivals += bytes.isEmpty() ? 0 : 1;
    }
    QCOMPARE(received, lines);
    QVERIFY(countsAgree);
    // One result for every receive event that brought bytes.
    QCOMPARE(events, arrivals);
    QCOMPARE(link.pendingLine().toByteArray(), pending);
    link.clearPendingLine();
    QVERIFY(link.pendingLine().isEmpty());
}

void tst_LineBuffer::longRunIsCapped_data()
{
    // A run must not be shorter than MaxLength, as it starts with that many A.
    QTest::addColumn<qsizetype>("runLength");
    QTest::addColumn<qsizetype>("chunk");

    QTest::newRow("exactly the cap") << LineBuffer::MaxLength << qsizetype(100);
    QTest::newRow("one over the cap") << LineBuffer::MaxLength + 1 << qsizetype(4097);
    QTest::newRow("a megabyte in small feeds") << qsizetype(1 << 20) << qsizetype(1000);
}

void tst_LineBuffer::longRunIsCapped()
{
    QFETCH(qsizetype, runLength);
    QFETCH(qsizetype, chunk);

    // The first MaxLength characters are kept; the rest of the run is discarded.
    QByteArray run(LineBuffer::MaxLength, 'A');
    // The second letter shows which part was kept: with A throughout, a buffer that dropped the
    // front of the run would pass as well.
    run.append(QByteArray(runLength - LineBuffer::MaxLength, 'B'));

    LineBuffer buffer;
    QList<QByteArray> lines;
    for (qsizetype at = 0; at < run.size(); at += chunk) {
        // sliced needs a range inside the data, so the last chunk is cut to what is left.
        buffer.feed(QByteArrayView(run).sliced(at, qMin(chunk, run.size() - at)),
            [&](QByteArrayView line) { lines.append(line.toByteArray()); });
        QVERIFY(buffer.pending().size() <= LineBuffer::MaxLength);
    }
    QVERIFY(lines.isEmpty());
    // The first carriage return ends the capped line and must end the discarding too, so that OK
    // comes out whole.
    buffer.feed("\rOK\r", [&](QByteArrayView line) { lines.append(line.toByteArray()); });
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QByteArray(LineBuffer::MaxLength, 'A'));
    QCOMPARE(lines.at(1), QByteArray("OK"));
}

void tst_LineBuffer::randomBytesFrameAlikeInAnyChunks()
{
    // The fixed seed gives the same stream and the same cuts in every run, so a failure can be
    // repeated.
    QRandomGenerator random(20240611);
    QByteArray stream;
    for (int i = 0; i < 20000; ++i) {
        // Mostly printable, with CRs often enough for many short lines and a few long runs.
        const quint32 pick = random.bounded(100);
        // Of 100 draws, on average 8 give a CR, 62 a character from 32 to 126, 2 a run of up to
        // 5999 x, and 28 a byte of any value.
        if (pick < 8)
            stream.append('\r');
        else if (pick < 70)
            stream.append(char(32 + random.bounded(95)));
        else if (pick < 72)
            stream.append(QByteArray(int(random.bounded(6000)), 'x'));
        else
            stream.append(char(random.bounded(256)));
    }

    LineBuffer whole;
    const QList<QByteArray> expected = feedAll(whole, { stream });
    for (const QByteArray &line : expected) {
        QVERIFY(!line.isEmpty());
        QVERIFY(line.size() <= LineBuffer::MaxLength);
        // Bytes above 127 fail whether char is signed or not: they are either negative or greater
        // than 126.
        for (const char c : line)
            QVERIFY(c >= 32 && c <= 126);
    }

    LineBuffer chunked;
    QList<QByteArray> lines;
    for (qsizetype at = 0; at < stream.size();) {
        // The length may be 0, which mixes in empty feeds; the position then stands still until
        // the next draw.
        const qsizetype length = qMin<qsizetype>(random.bounded(300), stream.size() - at);
        chunked.feed(QByteArrayView(stream).sliced(at, length),
            [&](QByteArrayView line) { lines.append(line.toByteArray()); });
        at += length;
    }
    QCOMPARE(lines, expected);
    // The unfinished rest has to agree as well, since it is the front of the next line.
    QCOMPARE(chunked.pending(), whole.pending());
}

QTEST_GUILESS_MAIN(tst_LineBuffer)
#include "tst_line_buffer.moc"
