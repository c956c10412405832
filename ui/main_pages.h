#pragma once

namespace Quorlin {

// The pages of PC_Main by index.
inline constexpr int ComSettingsPage = 0;
inline constexpr int DigitalIoPage = 1;
inline constexpr int AdcPage = 2;
inline constexpr int DebugPage = 3;

} // namespace Quorlin
