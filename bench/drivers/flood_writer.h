#pragma once

#include "line_pacing.h"

#include <QByteArray>
#include <QtGlobal>

#include <sys/types.h>

// Writes answer lines into a pseudo-terminal's master from a child process, so that the
// writing costs the measured program nothing: either as fast as the reader takes them or
// paced at a line rate, one line a write or the lines of a chunk period together, for a given
// time. The child ends on a whole line.
class FloodWriter
{
public:
    // pattern: whole lines of lineBytes bytes each, written over and over.
    FloodWriter(int masterFd, QByteArray pattern, int lineBytes);
    ~FloodWriter();
    FloodWriter(const FloodWriter &) = delete;
    FloodWriter &operator=(const FloodWriter &) = delete;

    // linesPerSecond 0: as fast as taken. chunkSeconds 0: one line a write; otherwise a write
    // every chunkSeconds with the lines due by then. False when no child could be started.
    bool start(double seconds, double linesPerSecond = 0, double chunkSeconds = 0);
    // Readable once the child has finished and reported.
    int doneFd() const { return m_done[0]; }
    // Waits for the child (up to timeoutMs) and returns the bytes it wrote, -1 on failure.
    qint64 wait(int timeoutMs = 60000);

    // When line k (counted from 0) is written by the paced schedule, on CLOCK_MONOTONIC in
    // seconds (ProcessStats::now()).
    double lineDue(qint64 line) const { return double(m_startNs + m_pacing.lineDueNs(line)) / 1e9; }

private:
    int m_master = -1;
    QByteArray m_pattern;
    int m_lineBytes = 1;
    int m_done[2] = { -1, -1 };
    pid_t m_child = -1;
    qint64 m_startNs = 0;
    LinePacing m_pacing;
};
