/*
 * Reads CPU time, memory and the clock from system calls and from text files under /proc. The
 * times are running totals, so a caller takes one reading before and one after the measured span
 * and subtracts. A per-thread reading is a map by thread ID, and secondsRunBetween() compares two
 * of them.
 */
#include "process_stats.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace ProcessStats {

double cpuSecondsSelf()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds
        = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double cpuSecondsOf(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = file.readAll();
    // The command name in parentheses may hold blanks; the fields count from its end.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return -1;
    // Skipping the parenthesis and the blank after it makes fields[0] the third field of the line,
    // so utime, the 14th, is at index 11.
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    if (fields.size() < 13)
        return -1;
    const double ticks = double(fields[11].toLongLong() + fields[12].toLongLong());
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

ThreadRunTimes threadRunTimesOf(pid_t pid)
{
    ThreadRunTimes times;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task) + QStringLiteral("/schedstat"));
        // A thread that ends between the listing and this open is simply left out of the reading.
        if (file.open(QIODevice::ReadOnly))
            times.insert(task, file.readAll().split(' ').value(0).toLongLong());
    }
    return times;
}

double secondsRunBetween(const ThreadRunTimes &before, const ThreadRunTimes &after)
{
    qint64 ns = 0;
    // A thread going from 5 to 8 ms adds 3 ms and a new one at 2 ms adds 2; a lower second value
    // adds 0.
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        ns += qMax<qint64>(0, it.value() - before.value(it.key(), 0));
    return double(ns) / 1e9;
}

qint64 residentBytes(pid_t pid)
{
    QFile file(pid == 0 ? QStringLiteral("/proc/self/status")
                        : QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // The line counts in units of 1024 bytes: "VmRSS: 1234 kB" gives 1263616.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

double now()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace ProcessStats
