#pragma once

#include "link/protocol.h"

#include <array>

namespace Quorlin {

// Which of the ADC channels are checked.
using AdcChannels = std::array<bool, AdcChannelCount>;

// The channel the next ADC tick reads: the one checked channel; 0 when none is checked;
// else the next checked channel after the current one, wrapping past 7 to 0. With two or
// more checked the current channel itself is never chosen.
constexpr int nextAdcIndex(const AdcChannels &checked, int current)
{
    int count = 0;
    int only = 0;
    for (int n = 0; n < AdcChannelCount; ++n) {
        if (checked[n]) {
            ++count;
            only = n;
        }
    }
    if (count == 0)
        return 0;
    if (count == 1)
        return only;
    for (int step = 1; step < AdcChannelCount; ++step) {
        const int n = (current + step) % AdcChannelCount;
        if (checked[n])
            return n;
    }
    return current; // not reached: two or more are checked
}

// The largest value a channel shows: 10 bits, the converter's reference voltage.
inline constexpr int AdcDisplayMax = 1023;

// What a channel shows for a received value: at most AdcDisplayMax, and 0 while unchecked.
constexpr int adcDisplayValue(int value, bool checked)
{
    if (!checked)
        return 0;
    return value > AdcDisplayMax ? AdcDisplayMax : (value < 0 ? 0 : value);
}

} // namespace Quorlin
