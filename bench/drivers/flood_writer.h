#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <sys/types.h>

// Writes answer lines into a pseudo-terminal's master from a child process, so that the
// writing costs the measured program nothing: either as fast as the reader takes them or
// paced at a line rate, for a given time. The child ends on a whole line.
class FloodWriter
{
public:
    // pattern: whole lines of lineBytes bytes each, written over and over.
    FloodWriter(int masterFd, QByteArray pattern, int lineBytes);
    ~FloodWriter();
    FloodWriter(const FloodWriter &) = delete;
    FloodWriter &operator=(const FloodWriter &) = delete;

    // linesPerSecond 0: as fast as taken. False when no child could be started.
    bool start(double seconds, double linesPerSecond = 0);
    // Readable once the child has finished and reported.
    int doneFd() const { return m_done[0]; }
    // Waits for the child (up to timeoutMs) and returns the bytes it wrote, -1 on failure.
    qint64 wait(int timeoutMs = 60000);

private:
    int m_master = -1;
    QByteArray m_pattern;
    int m_lineBytes = 1;
    int m_done[2] = { -1, -1 };
    pid_t m_child = -1;
};
