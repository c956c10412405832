#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <sys/types.h>

// CPU time and resident memory of this process or another one, as the kernel counts them.
namespace ProcessStats {

// User plus system CPU seconds of this process, all threads (microsecond resolution).
double cpuSecondsSelf();
// The same for another process, from /proc/<pid>/stat (clock-tick resolution); -1 if gone.
double cpuSecondsOf(pid_t pid);
// The nanoseconds each thread of another process that is alive now has run, by thread ID,
// from /proc/<pid>/task/<tid>/schedstat; empty if the process is gone.
using ThreadRunTimes = QHash<QString, qint64>;
ThreadRunTimes threadRunTimesOf(pid_t pid);
// Seconds run between two readings of one process: each thread alive at the second reading
// counts from the first (from 0 when it started in between); a thread that ended in between
// is not counted, so the figure never goes below 0.
double secondsRunBetween(const ThreadRunTimes &before, const ThreadRunTimes &after);
// VmRSS of a process (0 for this one) in bytes; -1 if it cannot be read.
qint64 residentBytes(pid_t pid = 0);
// Seconds on the monotonic clock.
double now();

} // namespace ProcessStats
