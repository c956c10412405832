#pragma once

#include <QtGlobal>

#include <sys/types.h>

// CPU time and resident memory of this process or another one, as the kernel counts them.
namespace ProcessStats {

// User plus system CPU seconds of this process, all threads (microsecond resolution).
double cpuSecondsSelf();
// The same for another process, from /proc/<pid>/stat (clock-tick resolution); -1 if gone.
double cpuSecondsOf(pid_t pid);
// The time the threads of another process that are alive now have run, from their
// /proc/<pid>/task/<tid>/schedstat (nanosecond resolution); -1 if gone. Threads that have
// ended are no longer counted.
double runSecondsOf(pid_t pid);
// VmRSS of a process (0 for this one) in bytes; -1 if it cannot be read.
qint64 residentBytes(pid_t pid = 0);
// Seconds on the monotonic clock.
double now();

} // namespace ProcessStats
