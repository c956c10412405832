#pragma once

#include "dio/poll_interval.h"

namespace Quorlin {

// The entries the four lists show at start: the layout selects them and the activation
// steps select them again, with the timer periods they stand for.
struct StartEntries
{
    int comPort = 0; // "COM1"
    int baud = 6; // "115200 bd"
    int adcInterval = 1; // "50ms"
    int ioInterval = 3; // "250ms"
};
inline constexpr StartEntries StartEntry;

inline constexpr int StartAdcIntervalMs = PollIntervalsMs[StartEntry.adcInterval];
inline constexpr int StartIoIntervalMs = PollIntervalsMs[StartEntry.ioInterval];

} // namespace Quorlin
