#pragma once

#include <array>

namespace Quorlin {

// The seven baud rates of the port list, in list order, and the entry text of each.
inline constexpr std::array<int, 7> BaudRates = { 4800, 9600, 14400, 19200, 38400, 57600, 115200 };
inline constexpr std::array<const char *, 7> BaudTexts
    = { "4800 bd", "9600 bd", "14400 bd", "19200 bd", "38400 bd", "57600 bd", "115200 bd" };

} // namespace Quorlin
