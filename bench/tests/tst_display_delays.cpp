/*
 * Checks displayDelaysMs() and shownValue() on small hand-made timelines. An entry of Shown holds
 * a time in seconds and a value's number, while the expected delays are in milliseconds. delays()
 * runs once for each row of delays_data(); shownValueByText() covers the step from a painted text
 * back to the number of the value it shows.
 */
#include "display_delays.h"

#include <QTest>

// The pairing of the values that reached a display with the first paint that showed them or
// a newer one.
class TestDisplayDelays : public QObject
{
    Q_OBJECT
private slots:
    void delays_data();
    void delays();
    void shownValueByText();
};

using Shown = std::vector<ShownAt>;
// The test data table stores its columns by meta-type, so both vector types are declared to it.
Q_DECLARE_METATYPE(Shown)
Q_DECLARE_METATYPE(std::vector<double>)

void TestDisplayDelays::delays_data()
{
    QTest::addColumn<Shown>("values");
    QTest::addColumn<Shown>("paints");
    QTest::addColumn<std::vector<double>>("ms");
    QTest::addColumn<qint64>("unshown");
    QTest::newRow("each value painted")
        << Shown { { 1.0, 1 }, { 2.0, 2 } } << Shown { { 1.010, 1 }, { 2.030, 2 } }
        << std::vector<double> { 10, 30 } << qint64(0);
    // One paint at 1.020 settles both values: 20 ms after the first came and 15 ms after the
    // second.
    QTest::newRow("a newer value shows the older one too")
        << Shown { { 1.0, 1 }, { 1.005, 2 } } << Shown { { 1.020, 2 } }
        << std::vector<double> { 20, 15 } << qint64(0);
    QTest::newRow("a paint of the old value does not count")
        << Shown { { 1.0, 1 } } << Shown { { 0.5, -1 }, { 1.010, -1 }, { 1.040, 1 } }
        << std::vector<double> { 40 } << qint64(0);
    // The paint at 1.5 precedes value 2, so it counts for value 1 alone (500 ms); value 2 waits
    // until 2.025.
    QTest::newRow("a paint before the value came does not count")
        << Shown { { 1.0, 1 }, { 2.0, 2 } } << Shown { { 1.5, 2 }, { 2.025, 2 } }
        << std::vector<double> { 500, 25 } << qint64(0);
    // Values never painted add no delay to the list, only to the count: three values give one
    // delay and two unshown.
    QTest::newRow("the last values never painted")
        << Shown { { 1.0, 1 }, { 2.0, 2 }, { 3.0, 3 } } << Shown { { 1.010, 1 } }
        << std::vector<double> { 10 } << qint64(2);
    QTest::newRow("no paints at all")
        << Shown { { 1.0, 1 } } << Shown {} << std::vector<double> {} << qint64(1);
}

void TestDisplayDelays::delays()
{
    QFETCH(Shown, values);
    QFETCH(Shown, paints);
    QFETCH(std::vector<double>, ms);
    QFETCH(qint64, unshown);
    // No row expects -1, so a count that was never written fails the comparison below.
    qint64 missing = -1;
    const std::vector<double> got = displayDelaysMs(values, paints, &missing);
    // A failed QCOMPARE leaves the function, so the loop cannot read past the end of a shorter
    // result.
    QCOMPARE(got.size(), ms.size());
    for (size_t i = 0; i < ms.size(); ++i)
        QVERIFY2(qAbs(got[i] - ms[i]) < 1e-6, qPrintable(QString::number(got[i])));
    QCOMPARE(missing, unshown);
}

void TestDisplayDelays::shownValueByText()
{
    // Values that wrap: the text "1" stands for value 1 and again for value 4.
    const Shown values { { 1.0, 1 }, { 2.0, 2 }, { 3.0, 3 }, { 4.0, 4 } };
    const QStringList texts { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("0"),
        QStringLiteral("1") };
    const auto textOf = [&](qsizetype i) { return texts[i]; };
    // At 2.5 only values 1 and 2 have come, so "1" is value 1; at 4.5 the newest value with that
    // text is 4.
    QCOMPARE(shownValue(values, 2.5, QStringLiteral("1"), textOf), qint64(1));
    QCOMPARE(shownValue(values, 4.5, QStringLiteral("1"), textOf), qint64(4));
    QCOMPARE(shownValue(values, 4.5, QStringLiteral("2"), textOf), qint64(2));
    // Nothing had come yet: the start text.
    QCOMPARE(shownValue(values, 0.5, QStringLiteral("0"), textOf), qint64(-1));
    // A text that no value had gives the same -1 as the start text.
    QCOMPARE(shownValue(values, 4.5, QStringLiteral("7"), textOf), qint64(-1));
}

QTEST_GUILESS_MAIN(TestDisplayDelays)
#include "tst_display_delays.moc"
