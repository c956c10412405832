/*
 * Keeps a time-ordered ring of channel values and trace ends, and turns it into CSV text. Values
 * come in through record() and ends through endTrace(); both pass through append(), which alone
 * changes the ring, the counts and the open flags, so these stay in step. Since times never
 * decrease from entry to entry, firstIndexAt() can search by halving, and csv() rebuilds the rows
 * from the marks record() set.
 */
#include "adc/adc_history.h"

#include <algorithm>

using namespace Quorlin;

namespace {

// "12,345": seconds with three decimals and a decimal comma.
void appendSeconds(QByteArray &out, qint64 ms)
{
    out.append(QByteArray::number(ms / 1000));
    out.append(',');
    const int fraction = int(ms % 1000);
    // Each digit is written on its own so that leading zeros stay: 12045 ms gives 12, then 0, 4
    // and 5, so "12,045".
    out.append(char('0' + fraction / 100));
    out.append(char('0' + fraction / 10 % 10));
    out.append(char('0' + fraction % 10));
}

} // namespace

int AdcHistory::record(qint64 ms, const std::vector<Answer> &answers, const AdcChannels &checked)
{
    // The clock is monotonic; the guard keeps the times ordered for the search all the same.
    if (const std::optional<qint64> newest = newestMs())
        ms = std::max(ms, *newest);
    std::array<bool, AdcChannelCount> inRow {};
    bool rowOpen = false;
    int recorded = 0;
    for (const Answer &answer : answers) {
        const auto *adc = std::get_if<AdcAnswer>(&answer);
        if (!adc || !checked[adc->channel])
            continue;
        Entry entry;
        entry.ms = ms;
        entry.channel = quint8(adc->channel);
        entry.value = quint16(adcDisplayValue(adc->value, true));
        // A row has one cell per channel, so a repeated channel needs a new row: answers for 0, 1,
        // 0 become the rows (0, 1) and (0).
        if (!rowOpen || inRow[adc->channel]) {
            entry.rowStart = true;
            inRow = {};
            rowOpen = true;
        }
        inRow[adc->channel] = true;
        append(entry);
        ++recorded;
    }
    return recorded;
}

void AdcHistory::endTrace(qint64 ms, int channel)
{
    if (!m_open[channel])
        return;
    Entry entry;
    entry.ms = std::max(ms, newestMs().value_or(ms));
    entry.channel = quint8(channel);
    entry.ends = true;
    append(entry);
}

void AdcHistory::append(const Entry &entry)
{
    if (size() < Capacity) {
        m_ring.push_back(entry);
    } else {
        // The overwritten entry leaves its channel's count first; ends were never counted, so they
        // take nothing off.
        Entry &oldest = m_ring[std::size_t(m_oldest)];
        if (!oldest.ends)
            --m_counts[oldest.channel];
        oldest = entry;
        m_oldest = (m_oldest + 1) % Capacity;
    }
    ++m_endSerial;
    if (!entry.ends)
        ++m_counts[entry.channel];
    m_open[entry.channel] = !entry.ends;
}

// Of equal times the first is found: for 10, 20, 20, 30 and ms 20 the bounds narrow from 0–4 to
// 0–2, 0–1 and 1–1, giving index 1.
qsizetype AdcHistory::firstIndexAt(qint64 ms) const
{
    qsizetype low = 0;
    qsizetype high = size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (at(middle).ms < ms)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

std::optional<qint64> AdcHistory::newestMs() const
{
    if (isEmpty())
        return std::nullopt;
    return at(size() - 1).ms;
}

QByteArray AdcHistory::csv() const
{
    QByteArray out("Zeit [s]");
    for (int channel = 0; channel < AdcChannelCount; ++channel)
        out.append(";ADC-").append(char('0' + channel));
    out.append("\r\n");
    // A row of eight values is at most 8 + 8 × 5 bytes long.
    out.reserve(out.size() + size() * 8 + 64);

    std::array<int, AdcChannelCount> cells {};
    qint64 rowMs = 0;
    bool rowOpen = false;
    const auto endRow = [&] {
        if (!rowOpen)
            return;
        appendSeconds(out, rowMs);
        for (const int cell : cells) {
            out.append(';');
            if (cell >= 0)
                out.append(QByteArray::number(cell));
        }
        out.append("\r\n");
    };
    for (qsizetype index = 0; index < size(); ++index) {
        const Entry &entry = at(index);
        if (entry.ends)
            continue;
        // The oldest value kept may have lost the start of its row to the ring.
        if (entry.rowStart || !rowOpen) {
            endRow();
            // -1 marks a cell without a value, as 0 is a valid reading.
            cells.fill(-1);
            rowMs = entry.ms;
            rowOpen = true;
        }
        cells[entry.channel] = entry.value;
    }
    // No row start follows the last row, so it is written here; without any values this adds
    // nothing.
    endRow();
    return out;
}
