#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The terminal end of a COM link as any program would open it, for tests that talk to the
// board program through its device.

// Opens the device raw (8 bits, no echo, no line processing) and non-blocking; -1 on failure.
int openRawTerminal(const QString &path);
// Writes all the bytes in one call; false when fewer went out.
bool writeAll(int fd, QByteArrayView bytes);
// Reads until the bytes end with `until`, the far end closes, or half a minute passes. `closed`
// tells whether the reading stopped at end of file or EIO.
QByteArray readUntil(int fd, QByteArrayView until, bool *closed = nullptr);
