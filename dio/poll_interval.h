#pragma once

#include <array>
#include <optional>

namespace Quorlin {

// The entries of both interval lists and the timer period each stands for.
inline constexpr std::array<const char *, 6> PollIntervalTexts
    = { "25ms", "50ms", "100ms", "250ms", "500ms", "1s" };
inline constexpr std::array<int, 6> PollIntervalsMs = { 25, 50, 100, 250, 500, 1000 };

// The period of a list entry; nothing when no entry is selected (index out of range).
constexpr std::optional<int> pollIntervalMs(int listIndex)
{
    if (listIndex < 0 || listIndex >= int(PollIntervalsMs.size()))
        return std::nullopt;
    return PollIntervalsMs[listIndex];
}

} // namespace Quorlin
