/*
 * Tests two functions without any window or application object: the step to the next ADC channel
 * and the value shown for a received answer. A data function fills a table, and Qt Test runs the
 * test function of the same name once per row, so a new case is just a new row. Channel sets are
 * written as lists of channel numbers and turned into flags by a helper.
 */
#include "adc/round_robin.h"

#include <QList>
#include <QTest>

using Quorlin::AdcChannels;

// The ADC round robin's single step and the value a channel shows for an answer.
class tst_RoundRobin : public QObject
{
    Q_OBJECT

private slots:
    void nextIndex_data();
    void nextIndex();
    void displayValue_data();
    void displayValue();
};

namespace {

AdcChannels channels(std::initializer_list<int> checked)
{
    // The braces set every flag to false, so channels({}) is the set with nothing checked. Each
    // number is used directly as an index and must lie in 0 to 7.
    AdcChannels result {};
    for (const int n : checked)
        result[n] = true;
    return result;
}

} // namespace

void tst_RoundRobin::nextIndex_data()
{
    QTest::addColumn<AdcChannels>("checked");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");

    // With nothing checked the step falls back to 0 from any start; with one channel checked it
    // returns to that channel, even from itself.
    for (const int before : { 0, 4, 7 })
        QTest::addRow("none checked, from %d", before) << channels({}) << before << 0;
    for (const int before : { 0, 3, 7 })
        QTest::addRow("3 only, from %d", before) << channels({ 3 }) << before << 3;

    // The search begins after the current channel, which need not be checked: from 3 and from 4
    // the next is 5, and from 6 it passes 7 and wraps to 0.
    const AdcChannels threeOfThem = channels({ 0, 3, 5 });
    QTest::newRow("0,3,5 from 0") << threeOfThem << 0 << 3;
    QTest::newRow("0,3,5 from 3") << threeOfThem << 3 << 5;
    QTest::newRow("0,3,5 from unchecked 4") << threeOfThem << 4 << 5;
    QTest::newRow("0,3,5 from 5 wraps") << threeOfThem << 5 << 0;
    QTest::newRow("0,3,5 from unchecked 6 wraps") << threeOfThem << 6 << 0;
    QTest::newRow("0,3,5 from unchecked 7 wraps") << threeOfThem << 7 << 0;

    QTest::newRow("2,6 from unchecked 0") << channels({ 2, 6 }) << 0 << 2;
    QTest::newRow("2,6 from 2") << channels({ 2, 6 }) << 2 << 6;
    QTest::newRow("2,6 from 6 wraps") << channels({ 2, 6 }) << 6 << 2;
    QTest::newRow("0,7 from 7 wraps") << channels({ 0, 7 }) << 7 << 0;
    QTest::newRow("0,7 from 0") << channels({ 0, 7 }) << 0 << 7;

    const AdcChannels all = channels({ 0, 1, 2, 3, 4, 5, 6, 7 });
    for (int n = 0; n < 8; ++n)
        QTest::addRow("all eight from %d", n) << all << n << (n + 1) % 8;
}

void tst_RoundRobin::nextIndex()
{
    QFETCH(AdcChannels, checked);
    QFETCH(int, before);
    QFETCH(int, after);
    QCOMPARE(Quorlin::nextAdcIndex(checked, before), after);
}

void tst_RoundRobin::displayValue_data()
{
    QTest::addColumn<int>("received");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("shown");
    QTest::newRow("3FF is a full bar") << 0x3FF << true << 1023;
    // 0x400 is 1024, the first value above the full bar, so this row pins the exact edge of the
    // clamp.
    QTest::newRow("400 is held at 1023") << 0x400 << true << 1023;
    QTest::newRow("FFF is held at 1023") << 0xFFF << true << 1023;
    QTest::newRow("000 is an empty bar") << 0x000 << true << 0;
    QTest::newRow("200 is 512") << 0x200 << true << 512;
    QTest::newRow("unchecked shows 0 for 200") << 0x200 << false << 0;
    QTest::newRow("unchecked shows 0 for FFF") << 0xFFF << false << 0;
}

void tst_RoundRobin::displayValue()
{
    QFETCH(int, received);
    QFETCH(bool, checked);
    QFETCH(int, shown);
    QCOMPARE(Quorlin::adcDisplayValue(received, checked), shown);
}

QTEST_APPLESS_MAIN(tst_RoundRobin)
#include "tst_round_robin.moc"
