#pragma once

#include <sys/types.h>

// Whether a device is a pseudo-terminal that some process has as its controlling terminal, as
// a terminal window's shell and every program started from it have theirs. Such a terminal
// belongs to a session; neither the simulated board nor Quorlin ever makes theirs one, so a
// COM link that leads to it was left behind by a board that could not remove it, and its
// number has gone to a new terminal since. False for every other kind of device.
bool isSessionTerminal(dev_t device);
