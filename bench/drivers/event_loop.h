#pragma once

#include <functional>

class FloodWriter;

// Running the event loop from a driver: for a while, until something holds, or while a
// writer's child writes.

// Runs the event loop until done() holds or the deadline passes; returns done(). Looks
// every 20 ms, which costs the process next to nothing.
bool runUntil(const std::function<bool()> &done, int timeoutMs);
// Runs the event loop while the writer's child writes for its seconds, until it says it is
// done (or half a minute more has passed). Nothing of the driver wakes the loop meanwhile, so
// the window's own cost is what is measured.
void runUntilWritten(const FloodWriter &writer, double seconds);
void runFor(int ms);
