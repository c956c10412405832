#pragma once

namespace Quorlin {

// The pages of PC_Main by index.
enum MainPage : int { ComSettingsPage = 0, DigitalIoPage = 1, AdcPage = 2, DebugPage = 3 };

} // namespace Quorlin
