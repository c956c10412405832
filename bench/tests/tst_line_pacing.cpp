/*
 * Checks LinePacing at 960 lines a second: writeOf() numbers the write that carries a line, and
 * lineDueNs() tells when that write is due, counted from the start. With a chunk length of zero
 * each line has its own write; otherwise a line waits for the next multiple of the chunk length.
 * lineDue() checks chosen lines, and everyLineInOneWrite() walks through a long run in order.
 */
#include "line_pacing.h"

#include <QTest>

// The paced writer's schedule: which write carries a line and when that write is due.
class TestLinePacing : public QObject
{
    Q_OBJECT
private slots:
    void lineDue_data();
    void lineDue();
    void everyLineInOneWrite();
};

void TestLinePacing::lineDue_data()
{
    QTest::addColumn<double>("chunkSeconds");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<qint64>("write");
    QTest::addColumn<qint64>("dueNs");
    // 960 lines a second: a line every 1.0417 ms.
    QTest::newRow("one line a write: the first") << 0.0 << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("one line a write: the 960th")
        << 0.0 << qint64(960) << qint64(960) << qint64(1000000000);
    QTest::newRow("chunked: the first waits for nothing")
        << 0.010 << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("chunked: the second waits for the next chunk")
        << 0.010 << qint64(1) << qint64(1) << qint64(10000000);
    QTest::newRow("chunked: the last of the first chunk (9.375 ms)")
        << 0.010 << qint64(9) << qint64(1) << qint64(10000000);
    QTest::newRow("chunked: the first of the second chunk (10.42 ms)")
        << 0.010 << qint64(10) << qint64(2) << qint64(20000000);
    // 48 / 960 s is exactly five chunks, so rounding up must leave the line in write 5 and not
    // push it to 60 ms.
    QTest::newRow("chunked: a line due exactly on a chunk (line 48 at 50 ms)")
        << 0.010 << qint64(48) << qint64(5) << qint64(50000000);
    QTest::newRow("chunked: after a second")
        << 0.010 << qint64(961) << qint64(101) << qint64(1010000000);
}

void TestLinePacing::lineDue()
{
    QFETCH(double, chunkSeconds);
    QFETCH(qint64, line);
    QFETCH(qint64, write);
    QFETCH(qint64, dueNs);
    const LinePacing pacing { 960, chunkSeconds };
    QCOMPARE(pacing.writeOf(line), write);
    QCOMPARE(pacing.lineDueNs(line), dueNs);
    // No line is written before its time.
    QVERIFY(double(pacing.lineDueNs(line)) >= double(line) * pacing.periodNs() - 1);
}

void TestLinePacing::everyLineInOneWrite()
{
    const LinePacing pacing { 960, 0.010 };
    int most = 0;
    int inWrite = 0;
    qint64 write = 0;
    for (qint64 line = 0; line < 96000; ++line) {
        const qint64 w = pacing.writeOf(line);
        // Write numbers may not go back, or counting lines between two changes would not count
        // whole writes.
        QVERIFY(w >= write);
        if (w != write) {
            write = w;
            inWrite = 0;
        }
        most = qMax(most, ++inWrite);
    }
    // 9.6 lines a chunk on average: ten at most, within what the writer sets aside.
    QCOMPARE(most, 10);
    QVERIFY(most <= pacing.maxLinesPerWrite());
}

QTEST_GUILESS_MAIN(TestLinePacing)
#include "tst_line_pacing.moc"
