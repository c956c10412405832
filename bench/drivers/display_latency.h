#pragma once

#include <QStringList>

// quorlin_bench_driver latency: how long an answer that has reached the pseudo-terminal waits
// for the first paint that shows it or a newer value, at the line rate (the receive log on the
// page "Debug", one line a write and in 10 ms chunks) and while polling (the driver plays the
// board: eight ADC channels at 25 ms on the page "ADC", cyclic register reads at 25 ms on
// "Digital-IO", both logs on). Prints the p99 and the longest delay of each case and the p99
// of all delays together.
int displayLatency(const QStringList &args);
