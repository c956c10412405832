#pragma once

#include <QString>

namespace Quorlin {

// The COM names the window offers: "COM1" to "COM20".
inline constexpr int ComPortCount = 20;

// The number n of "COMn" for n in 1..ComPortCount, written without a leading zero; 0 for any
// other text.
int comNumber(const QString &name);

// The folder whose entries COMn stand for their devices: <runtime dir>/quorlin on Linux, or
// empty where there is none (no XDG_RUNTIME_DIR: the default table alone applies).
QString linkFolder();

// The device of COMn by the default table: COM1-4 ttyS0-3, COM5-12 ttyUSB0-7, COM13-20
// ttyACM0-7 under /dev (on Windows the name itself). Empty for a name that is no COM name.
QString defaultDevicePath(const QString &comName);

// The device a COM name stands for: on Linux the entry of linkFolder() when that exists,
// else the default table. Empty for a name that is no COM name.
QString devicePath(const QString &comName);

// Where the entry at path leads after all links: its canonical path, empty when nothing is
// there. Where the way is barred (a folder this user may not enter), Qt gives back the entry
// itself; then the target the link names.
QString linkEnd(const QString &path);

// Why a device is refused before any attempt to open it. Decided by what the path finally
// leads to, whatever links lie between.
enum class DeviceRefusal {
    None,
    // A directory, a plain file, a pipe: nothing a serial port can be.
    NoCharacterDevice,
    // /dev/ptmx (or /dev/pts/ptmx): opening it makes a fresh pseudo-terminal.
    PseudoTerminalMaster,
    // /dev/tty: the controlling terminal of whoever opens it.
    ControllingTerminal,
    // A device of another kind, as the system's device tree names it: /dev/null, /dev/zero,
    // a sound card. Where the tree says nothing (a pseudo-terminal), the device is not refused.
    NoTerminal,
    // A pseudo-terminal that is some session's terminal (a terminal window's, a login's): a
    // link to it was left by a board that is gone, and its number went to a new terminal.
    // Taking it would set the session's terminal raw and take its keystrokes.
    SessionTerminal,
};
// None as well for a path that leads nowhere: that the device is absent is for the open to
// find and say.
DeviceRefusal deviceRefusal(const QString &path);

} // namespace Quorlin
