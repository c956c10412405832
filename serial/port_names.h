#pragma once

#include <QString>

namespace Quorlin {

// The COM names the window offers: "COM1" to "COM20".
inline constexpr int ComPortCount = 20;

// The number n of "COMn" for n in 1..ComPortCount, written without a leading zero; 0 for any
// other text.
int comNumber(const QString &name);

// The device a COM name stands for: on Linux <runtime dir>/quorlin/COMn when that exists,
// else the default table (COM1-4 ttyS0-3, COM5-12 ttyUSB0-7, COM13-20 ttyACM0-7). Empty for
// a name that is no COM name.
QString devicePath(const QString &comName);

} // namespace Quorlin
