#pragma once

#include "adc/round_robin.h"
#include "dio/poll_interval.h"
#include "link/protocol.h"

#include <QByteArray>

#include <array>
#include <optional>
#include <vector>

namespace Quorlin {

// One choice of the time the ADC history shows.
struct HistorySpan
{
    int seconds;
    const char *text;
};

inline constexpr std::array<HistorySpan, 6> HistorySpans = { {
    { 10, "10 s" },
    { 30, "30 s" },
    { 60, "60 s" },
    { 120, "2 min" },
    { 300, "5 min" },
    { 600, "10 min" },
} };
// "60 s".
inline constexpr int DefaultHistorySpan = 2;

// The span of a list entry in milliseconds; nothing when no entry is selected.
constexpr std::optional<int> historySpanMs(int listIndex)
{
    if (listIndex < 0 || listIndex >= int(HistorySpans.size()))
        return std::nullopt;
    return HistorySpans[listIndex].seconds * 1000;
}

} // namespace Quorlin

// The record behind the window "ADC-Verlauf": the ADC answers of the receive events, each with
// the value its channel shows and the time its event arrived, in a ring of fixed size that
// forgets the oldest first. The record knows which answers came in one event, so that it can
// write them as the rows of a CSV file.
class AdcHistory
{
public:
    // Ten minutes of all eight channels at the fastest polling.
    static constexpr qsizetype Capacity = 24000;
    static_assert(
        Capacity * Quorlin::PollIntervalsMs.front() >= Quorlin::HistorySpans.back().seconds * 1000,
        "the ring holds the longest span at the fastest polling");

    struct Entry
    {
        qint64 ms = 0;
        quint16 value = 0;
        quint8 channel = 0;
        // The channel's trace ends here: no value, and the next point starts a new line.
        bool ends = false;
        // The first value of a row of the CSV file.
        bool rowStart = false;
    };

    // Takes the ring's memory at once, so that recording never allocates (and never fails).
    AdcHistory() { m_ring.reserve(std::size_t(Capacity)); }

    // Records the ADC answers of one receive event that arrived at ms (not before the last
    // event): each answer of a checked channel with the value the channel shows for it; the
    // answers of an unchecked channel add nothing. Returns how many were recorded.
    int record(qint64 ms, const std::vector<Quorlin::Answer> &answers,
        const Quorlin::AdcChannels &checked);
    // The channel's box was cleared at ms: its trace ends, and its next point starts afresh.
    void endTrace(qint64 ms, int channel);

    // The entries kept, oldest first: at(0) is the oldest.
    qsizetype size() const { return qsizetype(m_ring.size()); }
    bool isEmpty() const { return m_ring.empty(); }
    const Entry &at(qsizetype index) const
    {
        return m_ring[std::size_t((m_oldest + index) % qsizetype(m_ring.size()))];
    }
    // Every entry ever recorded has a serial number, counting from 0; the oldest kept is
    // firstSerial(), and the next to come endSerial().
    qint64 firstSerial() const { return m_endSerial - size(); }
    qint64 endSerial() const { return m_endSerial; }
    // The index of the first entry kept that is not older than ms; size() when there is none.
    qsizetype firstIndexAt(qint64 ms) const;
    // The values kept of one channel.
    int pointCount(int channel) const { return m_counts[channel]; }
    // The time of the newest entry; nothing while the record is empty.
    std::optional<qint64> newestMs() const;

    // The CSV text of what is kept, for German spreadsheets: a header row "Zeit [s];ADC-0;…;
    // ADC-7", then one row per receive event that brought values, with the time in seconds
    // since the start of the record (three decimals, decimal comma) and a cell per channel,
    // empty where the event brought no value. A second value of a channel in one event starts
    // a row of its own with the same time. Fields are separated by ";", rows end in CR LF.
    QByteArray csv() const;

private:
    void append(const Entry &entry);

    std::vector<Entry> m_ring;
    qsizetype m_oldest = 0;
    qint64 m_endSerial = 0;
    std::array<int, Quorlin::AdcChannelCount> m_counts {};
    // Whether a channel's newest entry is a value, so that a trace ends once.
    std::array<bool, Quorlin::AdcChannelCount> m_open {};
};
