#pragma once

#include <QtGlobal>

#include <cmath>

// When a paced writer writes which line, counted in nanoseconds from the start of its
// schedule: line k is due at k / linesPerSecond, and with a chunk period every line waits for
// the first write at a whole multiple of that period, so that each write takes all the lines
// that have come due since the last one.
struct LinePacing
{
    double linesPerSecond = 0;
    // 0: one write per line.
    double chunkSeconds = 0;

    bool chunked() const { return chunkSeconds > 0; }
    double periodNs() const { return 1e9 / linesPerSecond; }
    double chunkNs() const { return chunkSeconds * 1e9; }

    // The write that carries line k: k itself without chunks.
    qint64 writeOf(qint64 line) const
    {
        if (!chunked())
            return line;
        // The small allowance keeps a line due exactly on a write's time in that write.
        return qint64(std::ceil(double(line) * periodNs() / chunkNs() - 1e-9));
    }
    // When write w is due.
    qint64 writeDueNs(qint64 write) const
    {
        return qint64(double(write) * (chunked() ? chunkNs() : periodNs()));
    }
    // When line k reaches the reader's side of the writer, by the schedule.
    qint64 lineDueNs(qint64 line) const { return writeDueNs(writeOf(line)); }
    // The most lines one write carries.
    int maxLinesPerWrite() const
    {
        return chunked() ? int(std::ceil(chunkSeconds * linesPerSecond)) + 1 : 1;
    }
};
