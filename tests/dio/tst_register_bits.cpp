/*
 * Checks two pure lookups with tables of rows: the conversion between eight box states and a
 * register byte, and the period in milliseconds behind each entry of an interval list. Qt Test
 * runs each test function once per row that its _data function adds, and QFETCH picks the columns
 * by name, so the names and types in both must match.
 */
#include "dio/poll_interval.h"
#include "dio/register_bits.h"

#include <QTest>

#include <optional>

using Quorlin::RegisterBits;

// A register row's boxes and its byte, and the interval lists' entries and periods.
class tst_RegisterBits : public QObject
{
    Q_OBJECT

private slots:
    void bitsAndByteAgree_data();
    void bitsAndByteAgree();
    void intervalOfListEntry_data();
    void intervalOfListEntry();
};

void tst_RegisterBits::bitsAndByteAgree_data()
{
    // The bits are listed from box 0 upwards; box i weighs 2 to the power i.
    QTest::addColumn<RegisterBits>("bits");
    QTest::addColumn<int>("value");
    // Short names let each row below read as a picture of the boxes, box 0 at the left, so the
    // byte's binary digits appear reversed.
    const bool o = true;
    const bool _ = false;
    QTest::newRow("all off") << RegisterBits { _, _, _, _, _, _, _, _ } << 0x00;
    QTest::newRow("box 0 alone is 01") << RegisterBits { o, _, _, _, _, _, _, _ } << 0x01;
    QTest::newRow("box 3 alone is 08") << RegisterBits { _, _, _, o, _, _, _, _ } << 0x08;
    QTest::newRow("box 7 alone is 80") << RegisterBits { _, _, _, _, _, _, _, o } << 0x80;
    QTest::newRow("low nibble 0F") << RegisterBits { o, o, o, o, _, _, _, _ } << 0x0F;
    // Boxes 0, 2, 5 and 7 give 1 + 4 + 32 + 128 = 165, or A5. This pattern reads the same from
    // both ends, so only rows such as 01 and 0F catch a reversed bit order.
    QTest::newRow("alternating A5") << RegisterBits { o, _, o, _, _, o, _, o } << 0xA5;
    QTest::newRow("all on") << RegisterBits { o, o, o, o, o, o, o, o } << 0xFF;
}

void tst_RegisterBits::bitsAndByteAgree()
{
    QFETCH(RegisterBits, bits);
    QFETCH(int, value);
    QCOMPARE(int(Quorlin::bitsToByte(bits)), value);
    QVERIFY(Quorlin::byteToBits(quint8(value)) == bits);
    QCOMPARE(int(Quorlin::bitsToByte(Quorlin::byteToBits(quint8(value)))), value);
}

void tst_RegisterBits::intervalOfListEntry_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int>>("ms");
    QTest::newRow("no entry selected") << -1 << QString() << std::optional<int>();
    QTest::newRow("first entry") << 0 << "25ms" << std::optional<int>(25);
    QTest::newRow("default of the ADC list") << 1 << "50ms" << std::optional<int>(50);
    QTest::newRow("100ms") << 2 << "100ms" << std::optional<int>(100);
    QTest::newRow("default of the I/O list") << 3 << "250ms" << std::optional<int>(250);
    QTest::newRow("500ms") << 4 << "500ms" << std::optional<int>(500);
    // The period is in milliseconds whatever unit the text shows: "1s" goes with 1000.
    QTest::newRow("last entry is a second") << 5 << "1s" << std::optional<int>(1000);
    QTest::newRow("one past the last entry") << 6 << QString() << std::optional<int>();
}

void tst_RegisterBits::intervalOfListEntry()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(std::optional<int>, ms);
    QCOMPARE(Quorlin::pollIntervalMs(index), ms);
    // Indexes -1 and 6 have no period and no text; without this check they would read outside the
    // array.
    if (ms)
        QCOMPARE(QString::fromLatin1(Quorlin::PollIntervalTexts[index]), text);
}

QTEST_APPLESS_MAIN(tst_RegisterBits)
#include "tst_register_bits.moc"
