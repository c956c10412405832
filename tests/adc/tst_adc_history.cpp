/*
 * Checks the ADC history from outside, through its record, its ring positions and its CSV text.
 * Table-driven tests describe receive events as Event values, which play() turns into endTrace()
 * and record() calls on a fresh history; the ring tests fill it with pollEvery(), whose entries
 * follow from their number alone, so the expected content can be computed. rowsOf() takes the CSV
 * text apart for comparison and checks the line ends on the way. The last tests cover the table of
 * time spans and whether the ring is large enough for each of them.
 */
#include "adc/adc_history.h"

#include <QList>
#include <QTest>

using namespace Quorlin;

namespace {

// One receive event as the record sees it: its time, its answers (a channel of -1 stands for
// a register answer) and the channels checked when it arrived. A channel in cleared has its
// box cleared just before the event.
struct Event
{
    // Every argument has a default, so a row names only what matters to it: time and answers alone
    // mean all eight boxes are checked. To give cleared boxes the checked ones must be written out
    // too.
    Event(qint64 at = 0, QList<std::pair<int, int>> answered = {},
        QList<int> checkedBoxes = { 0, 1, 2, 3, 4, 5, 6, 7 }, QList<int> clearedBoxes = {})
        : ms(at)
        , answers(std::move(answered))
        , checked(std::move(checkedBoxes))
        , cleared(std::move(clearedBoxes))
    {
    }

    qint64 ms;
    QList<std::pair<int, int>> answers;
    QList<int> checked;
    QList<int> cleared;
};

using Events = QList<Event>;
using Rows = QList<QByteArray>;

// Without CR LF, since rowsOf() strips it from the rows this is compared with.
const QByteArray Header = "Zeit [s];ADC-0;ADC-1;ADC-2;ADC-3;ADC-4;ADC-5;ADC-6;ADC-7";

// Feeds the events in list order and keeps the order of the answers within each, on which the rows
// of repeated channels depend.
void play(AdcHistory &history, const Events &events)
{
    for (const Event &event : events) {
        for (const int channel : event.cleared)
            history.endTrace(event.ms, channel);
        std::vector<Answer> answers;
        for (const auto &[channel, value] : event.answers) {
            // The register and port number are fixed, as the tests only need an answer that is not
            // an ADC value.
            if (channel < 0)
                answers.push_back(RegisterAnswer { Register::PORT, 1, value });
            else
                answers.push_back(AdcAnswer { channel, value });
        }
        // The braces start with every box unchecked; the loop then sets just the listed ones.
        AdcChannels checked {};
        for (const int channel : event.checked)
            checked[channel] = true;
        history.record(event.ms, answers, checked);
    }
}

// The CSV text's rows without their CR LF, which the test checks once for all rows.
Rows rowsOf(const QByteArray &csv)
{
    // The text ends with a line feed, so the split leaves an empty last element, which is removed:
    // "a\r\n" gives "a\r" and "".
    Rows rows = csv.split('\n');
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    for (QByteArray &row : rows) {
        // A bad row replaces the whole result, so the comparison in the test fails and prints the
        // offending row.
        if (!row.endsWith('\r'))
            return { "row without CR LF: " + row };
        row.chop(1);
    }
    return rows;
}

// One answer each stepMs from 0 on, channels 0 to 7 in turn, as the round robin reads them.
void pollEvery(AdcHistory &history, int stepMs, qsizetype count)
{
    AdcChannels all;
    all.fill(true);
    // Entry n has time n * stepMs, channel n % 8 and value n % 1024: with 25 ms, entry 9 is
    // channel 1 with value 9 at 225 ms.
    for (qsizetype n = 0; n < count; ++n)
        history.record(n * stepMs, { AdcAnswer { int(n % 8), int(n % 1024) } }, all);
}

} // namespace

// Lets Events be used as a test data column. The macro specialises a Qt template and so stands
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Events)

// The ring of the ADC history, its rows per receive event as CSV text and the time choices.
class tst_AdcHistory : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests and calls one with a _data twin once for each row
    // the twin adds, so the two names must stay paired.
    void csvRows_data();
    void csvRows();
    void pointsPerChannel_data();
    void pointsPerChannel();
    void ringForgetsTheOldest_data();
    void ringForgetsTheOldest();
    void traceEndsOnce();
    void rowCutByTheRingKeepsItsRest();
    void spanChoices_data();
    void spanChoices();
    void ringHoldsEverySpanAtFastestPolling_data();
    void ringHoldsEverySpanAtFastestPolling();
};

void tst_AdcHistory::csvRows_data()
{
    QTest::addColumn<Events>("events");
    QTest::addColumn<Rows>("rows");

    QTest::newRow("empty record: the header alone") << Events {} << Rows { Header };
    QTest::newRow("one channel only")
        << Events { { 0, { { 0, 512 } } }, { 25, { { 0, 513 } } }, { 50, { { 0, 0 } } } }
        << Rows { Header, "0,000;512;;;;;;;", "0,025;513;;;;;;;", "0,050;0;;;;;;;" };
    QTest::newRow("all eight in one event") << Events { { 1000,
        { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 4, 5 }, { 5, 6 }, { 6, 7 }, { 7, 1023 } } } }
                                            << Rows { Header, "1,000;1;2;3;4;5;6;7;1023" };
    // Cells follow the channel number, not the order of arrival: 6 comes first but stands after 2.
    QTest::newRow("answers out of channel order fill their own cells")
        << Events { { 40, { { 6, 600 }, { 2, 200 } } } } << Rows { Header, "0,040;;;200;;;;600;" };
    QTest::newRow("channels switched on midway")
        << Events { { 0, { { 0, 10 } }, { 0 } }, { 30, { { 0, 11 } }, { 0 } },
               { 60, { { 0, 12 }, { 3, 30 } }, { 0, 3 } }, { 90, { { 3, 31 } }, { 0, 3 } } }
        << Rows { Header, "0,000;10;;;;;;;", "0,030;11;;;;;;;", "0,060;12;;;30;;;;",
               "0,090;;;;31;;;;" };
    // Both channels answer but only box 2 is checked, so the value 100 is dropped.
    QTest::newRow("an unchecked channel adds nothing")
        << Events { { 10, { { 1, 100 }, { 2, 200 } }, { 2 } } }
        << Rows { Header, "0,010;;;200;;;;;" };
    QTest::newRow("an event of unchecked channels only makes no row")
        << Events { { 10, { { 1, 100 } }, { 2 } } } << Rows { Header };
    // The event at 5 ms holds a register answer alone and leaves no row; the one at 9 ms keeps
    // just its ADC value.
    QTest::newRow("register answers make no row and no cell") << Events { { 5, { { -1, 0x3F } } },
        { 9, { { -1, 0x3F }, { 4, 44 }, { -1, 1 } } } } << Rows { Header, "0,009;;;;;44;;;" };
    // 1023 is the limit itself, 1024 the first value cut and 4095 one far beyond.
    QTest::newRow("values above 1023 are shown as 1023")
        << Events { { 0, { { 0, 1023 }, { 1, 1024 }, { 2, 4095 } } } }
        << Rows { Header, "0,000;1023;1023;1023;;;;;" };
    // Channels 0 and 5 share the first row. The next value of channel 0 finds its cell taken and
    // starts a second row, and the one after that a third.
    QTest::newRow("a second value of a channel in one event: its own row, same time")
        << Events { { 70, { { 0, 1 }, { 5, 2 }, { 0, 3 }, { 0, 4 } } } }
        << Rows { Header, "0,070;1;;;;;2;;", "0,070;3;;;;;;;", "0,070;4;;;;;;;" };
    // After the second value of channel 0 has opened a new row, 5=4 goes into that row and not
    // back to the first, where its cell is taken.
    QTest::newRow("the row a second value starts is joined by the values after it")
        << Events { { 70, { { 0, 1 }, { 5, 2 }, { 0, 3 }, { 5, 4 } } } }
        << Rows { Header, "0,070;1;;;;;2;;", "0,070;3;;;;;4;;" };
    // Times in the record do not run backwards: the event stamped 50 is shown at 0,100.
    QTest::newRow("an event stamped before the last one takes the last one's time")
        << Events { { 100, { { 0, 1 } } }, { 50, { { 0, 2 } } } }
        << Rows { Header, "0,100;1;;;;;;;", "0,100;2;;;;;;;" };
    QTest::newRow("times in seconds, decimal comma, three decimals")
        << Events { { 7, { { 0, 1 } } }, { 1234, { { 0, 2 } } }, { 61005, { { 0, 3 } } },
               { 3600000, { { 0, 4 } } } }
        << Rows { Header, "0,007;1;;;;;;;", "1,234;2;;;;;;;", "61,005;3;;;;;;;",
               "3600,000;4;;;;;;;" };
    // Channel 0 is cleared and unchecked at 50 ms and checked again at 100 ms by the default. The
    // end of its trace makes no row.
    QTest::newRow("a cleared box leaves an empty cell, and comes back")
        << Events { { 0, { { 0, 5 }, { 1, 6 } } }, { 50, { { 1, 7 } }, { 1 }, { 0 } },
               { 100, { { 0, 8 }, { 1, 9 } } } }
        << Rows { Header, "0,000;5;6;;;;;;", "0,050;;7;;;;;;", "0,100;8;9;;;;;;" };
}

void tst_AdcHistory::csvRows()
{
    QFETCH(Events, events);
    QFETCH(Rows, rows);
    AdcHistory history;
    play(history, events);
    const QByteArray csv = history.csv();
    // Holds for the empty record as well, where the header is the only line.
    QVERIFY(csv.endsWith("\r\n"));
    QCOMPARE(rowsOf(csv), rows);
}

void tst_AdcHistory::pointsPerChannel_data()
{
    QTest::addColumn<Events>("events");
    QTest::addColumn<QList<int>>("counts");

    QTest::newRow("empty") << Events {} << QList<int> { 0, 0, 0, 0, 0, 0, 0, 0 };
    QTest::newRow("every answer of a checked channel counts, a second one in an event too")
        << Events { { 0, { { 0, 1 }, { 0, 2 }, { 7, 3 } } }, { 10, { { 7, 4 } } } }
        << QList<int> { 2, 0, 0, 0, 0, 0, 0, 2 };
    // In the first event only box 0 is checked, so channel 3 and the register answer are left out.
    // In the second box 0 is cleared and unchecked, so its 4 is left out too and the count stays
    // 1.
    QTest::newRow("unchecked, cleared and register answers do not") << Events {
        { 0, { { 0, 1 }, { 3, 1 }, { -1, 2 } }, { 0 } }, { 10, { { 0, 4 } }, {}, { 0 } }
    } << QList<int> { 1, 0, 0, 0, 0, 0, 0, 0 };
}

void tst_AdcHistory::pointsPerChannel()
{
    QFETCH(Events, events);
    QFETCH(QList<int>, counts);
    AdcHistory history;
    play(history, events);
    QList<int> got;
    for (int channel = 0; channel < AdcChannelCount; ++channel)
        got.append(history.pointCount(channel));
    QCOMPARE(got, counts);
}

void tst_AdcHistory::ringForgetsTheOldest_data()
{
    QTest::addColumn<qsizetype>("recorded");

    // With capacity C the oldest entry kept by these rows is number 0, 0, 1, C - 3 and 2C + 17.
    QTest::newRow("one below capacity") << AdcHistory::Capacity - 1;
    QTest::newRow("exactly full") << AdcHistory::Capacity;
    QTest::newRow("one beyond: the first is gone") << AdcHistory::Capacity + 1;
    QTest::newRow("wrapped almost twice") << 2 * AdcHistory::Capacity - 3;
    QTest::newRow("wrapped three times") << 3 * AdcHistory::Capacity + 17;
}

void tst_AdcHistory::ringForgetsTheOldest()
{
    QFETCH(qsizetype, recorded);
    AdcHistory history;
    pollEvery(history, 25, recorded);

    // Serials number the entries from 0 and go on counting when the ring drops some, so the oldest
    // one kept has the serial recorded - kept.
    const qsizetype kept = std::min(recorded, AdcHistory::Capacity);
    const qint64 first = recorded - kept;
    QCOMPARE(history.size(), kept);
    QCOMPARE(history.firstSerial(), first);
    QCOMPARE(history.endSerial(), qint64(recorded));
    QCOMPARE(history.at(0).ms, first * 25);
    QCOMPARE(history.at(kept - 1).ms, (recorded - 1) * 25);
    int total = 0;
    for (int channel = 0; channel < AdcChannelCount; ++channel)
        total += history.pointCount(channel);
    // Fails if the counts per channel are not lowered when old entries leave the ring.
    QCOMPARE(total, int(kept));
    // The oldest, a middle and the newest entry; the casts give both sides of QCOMPARE one type.
    for (const qsizetype index : { qsizetype(0), kept / 2, kept - 1 }) {
        QCOMPARE(int(history.at(index).channel), int((first + index) % 8));
        QCOMPARE(int(history.at(index).value), int((first + index) % 1024));
    }

    const Rows rows = rowsOf(history.csv());
    // Each event brought one answer, so every entry is a row of its own, plus the header.
    QCOMPARE(rows.size(), kept + 1);
    QCOMPARE(rows.first(), Header);
    // Adding 1000 and cutting the first digit keeps leading zeros: for 25 ms, 1025 becomes "025"
    // and the time "0,025".
    QByteArray oldest = QByteArray::number(first * 25 / 1000) + ','
        + QByteArray::number(first * 25 % 1000 + 1000).mid(1);
    // Only the channel of the oldest entry has a value: entry 1 gives "0,025;;1;;;;;;".
    for (int channel = 0; channel < AdcChannelCount; ++channel) {
        oldest += ';';
        if (channel == first % 8)
            oldest += QByteArray::number(first % 1024);
    }
    QCOMPARE(rows.at(1), oldest);
}

void tst_AdcHistory::traceEndsOnce()
{
    AdcHistory history;
    AdcChannels all;
    all.fill(true);
    // A channel without a value has no trace to end.
    history.endTrace(0, 4);
    QCOMPARE(history.size(), 0);

    history.record(10, { AdcAnswer { 4, 100 } }, all);
    history.endTrace(20, 4);
    history.endTrace(30, 4);
    // The value and one end; the second endTrace() adds nothing, as the trace is over already.
    QCOMPARE(history.size(), 2);
    QVERIFY(history.at(1).ends);
    QCOMPARE(int(history.at(1).channel), 4);
    QCOMPARE(history.pointCount(4), 1);

    // A new value starts a new trace, which can end again: two values and two ends make four
    // entries.
    history.record(40, { AdcAnswer { 4, 200 } }, all);
    history.endTrace(50, 4);
    QCOMPARE(history.size(), 4);
    QCOMPARE(history.pointCount(4), 2);
    QCOMPARE(rowsOf(history.csv()), Rows({ Header, "0,010;;;;;100;;;", "0,040;;;;;200;;;" }));
    // An end stamped before the newest entry takes the newest entry's time: the ring stays in
    // order.
    history.record(60, { AdcAnswer { 4, 300 } }, all);
    history.endTrace(55, 4);
    QCOMPARE(history.size(), 6);
    QCOMPARE(history.at(5).ms, qint64(60));

    // Ends wrap out of the ring like values, and take no value with them.
    pollEvery(history, 0, AdcHistory::Capacity);
    // A full capacity of new entries pushes out all six older ones, the ends included.
    QCOMPARE(history.size(), AdcHistory::Capacity);
    for (qsizetype index = 0; index < history.size(); ++index)
        QVERIFY(!history.at(index).ends);
    // Channels answer in turn, so each has exactly an eighth; this needs a capacity divisible by
    // 8.
    for (int channel = 0; channel < AdcChannelCount; ++channel)
        QCOMPARE(history.pointCount(channel), int(AdcHistory::Capacity / AdcChannelCount));
}

void tst_AdcHistory::rowCutByTheRingKeepsItsRest()
{
    AdcHistory history;
    AdcChannels all;
    all.fill(true);
    history.record(0, { AdcAnswer { 0, 10 }, AdcAnswer { 1, 11 } }, all);
    // The first event left two entries and this loop adds Capacity - 1, one more than fits, so
    // exactly the value 10 of channel 0 drops out.
    for (qsizetype n = 1; n < AdcHistory::Capacity; ++n)
        history.record(n * 25, { AdcAnswer { 2, 5 } }, all);
    // The first value of the first row is gone; the second is still a row of its own.
    QCOMPARE(history.size(), AdcHistory::Capacity);
    const Rows rows = rowsOf(history.csv());
    QCOMPARE(rows.size(), AdcHistory::Capacity + 1);
    QCOMPARE(rows.at(1), QByteArray("0,000;;11;;;;;;"));
    QCOMPARE(rows.at(2), QByteArray("0,025;;;5;;;;;"));
}

void tst_AdcHistory::spanChoices_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<std::optional<int>>("ms");
    QTest::addColumn<QString>("text");

    // An index outside the table, below or above, gives no span instead of reading past it.
    QTest::newRow("no entry") << -1 << std::optional<int>() << QString();
    QTest::newRow("shortest: 10 s") << 0 << std::optional<int>(10000) << QStringLiteral("10 s");
    QTest::newRow("default: 60 s")
        << DefaultHistorySpan << std::optional<int>(60000) << QStringLiteral("60 s");
    QTest::newRow("longest: 10 min")
        << int(HistorySpans.size()) - 1 << std::optional<int>(600000) << QStringLiteral("10 min");
    QTest::newRow("past the end") << int(HistorySpans.size()) << std::optional<int>() << QString();
}

void tst_AdcHistory::spanChoices()
{
    QFETCH(int, index);
    QFETCH(std::optional<int>, ms);
    QFETCH(QString, text);
    QCOMPARE(historySpanMs(index), ms);
    // Without a span the index lies outside HistorySpans and must not be used on it.
    if (ms)
        QCOMPARE(QLatin1String(HistorySpans[index].text), text);
}

void tst_AdcHistory::ringHoldsEverySpanAtFastestPolling_data()
{
    QTest::addColumn<int>("index");
    // The rows come from the table itself, so a span added there is tested without a change here.
    for (int index = 0; index < int(HistorySpans.size()); ++index)
        QTest::addRow("%s", HistorySpans[index].text) << index;
}

void tst_AdcHistory::ringHoldsEverySpanAtFastestPolling()
{
    QFETCH(int, index);
    const int fastest = PollIntervalsMs.front();
    const int spanMs = *historySpanMs(index);
    AdcHistory history;
    // Half an hour of answers, one every 25 ms.
    pollEvery(history, fastest, 30 * 60 * 1000 / fastest);
    // One interval after the newest entry, when the next answer would be due. A span of 10000 ms
    // then covers the last 10000 / 25 = 400 entries, the newest included.
    const qint64 now = *history.newestMs() + fastest;
    const qsizetype shown = history.size() - history.firstIndexAt(now - spanMs);
    // Fails when the ring is too small for a span: 10 minutes at 25 ms take 24000 entries, out of
    // the 72000 recorded.
    QCOMPARE(shown, qsizetype(spanMs / fastest));
}

// The tests need no GUI, so this main creates a plain QCoreApplication. The moc file is included
// below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(tst_AdcHistory)
#include "tst_adc_history.moc"
