#pragma once

#include <QString>

// The process's own runtime folder for a program started beside a pseudo-terminal: a fresh
// temporary folder of mode 0700 (Qt takes a runtime folder only when it is ours and private)
// with its quorlin/ folder, also 0700 (the simulated board uses it only when nobody else may
// write to it), exported as XDG_RUNTIME_DIR. Made on the first call, the name starting with
// prefix, and removed at exit; empty when it cannot be had.
QString privateRuntimeFolder(const QString &prefix);
