#pragma once

#include "link/protocol.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <optional>
#include <vector>

namespace Quorlin {

// What one receive event brought, in the order it arrived: every line that passed an answer
// check, decoded, and every completed line for the receive log.
struct ReceiveResult
{
    // Bytes read in this event; a receive event always brings at least one.
    qsizetype bytes = 0;
    // Register and ADC answers only, oldest first.
    std::vector<Answer> answers;
    // The completed non-empty lines, oldest first, each followed by a carriage return (a
    // line holds none of its own).
    QByteArray lines;
    qsizetype lineCount = 0;

    // Calls onLine(QByteArrayView) for each completed line, oldest first.
    template<typename OnLine> void forEachLine(OnLine &&onLine) const
    {
        const QByteArrayView all(lines);
        qsizetype begin = 0;
        while (begin < all.size()) {
            const qsizetype end = all.indexOf('\r', begin);
            onLine(all.sliced(begin, end - begin));
            begin = end + 1;
        }
    }

    void clear()
    {
        bytes = 0;
        answers.clear();
        lines.resize(0);
        lineCount = 0;
    }
};

// The newest value an event brought for each display, where it brought one: a later answer
// overwrites the effect of an earlier one anyway.
struct NewestValues
{
    std::array<std::optional<int>, AdcChannelCount> adc {};
    std::array<std::optional<int>, PortCount> ddr {};
    std::array<std::optional<int>, PortCount> port {};
};

NewestValues newestValues(const std::vector<Answer> &answers);

} // namespace Quorlin
