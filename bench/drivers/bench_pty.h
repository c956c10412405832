#pragma once

#include "pty/pty_pair.h"

#include <QString>

// A pseudo-terminal for a benchmark: the program opens the slave through the link
// <runtime dir>/quorlin/COMn (or the slave path itself), the driver writes to the master.
// The slave stays open here as well, so that the master never reads EIO and the bytes
// still queued towards the program can be counted.
class BenchPty
{
public:
    // A new raw pair; isValid() tells whether it could be had.
    BenchPty();
    ~BenchPty();
    BenchPty(const BenchPty &) = delete;
    BenchPty &operator=(const BenchPty &) = delete;

    bool isValid() const { return m_pty.master() >= 0; }
    QString error() const { return m_error; }

    int masterFd() const { return m_pty.master(); }
    QString slavePath() const { return m_pty.slavePath(); }

    // Links the slave as COMn in <runtimeDir>/quorlin. False when that fails.
    bool linkAs(const QString &runtimeDir, int comNumber);

    // Bytes written to the master that no reader of the slave has taken yet.
    int queuedTowardsSlave() const;
    // Bytes the program wrote that wait at the master; they are read and dropped.
    qint64 drainMaster();

private:
    PtyPair m_pty;
    QString m_linkPath;
    QString m_error;
};

// A private runtime directory (mode 0700) with its quorlin/ folder, exported as
// XDG_RUNTIME_DIR for this process and its children; removed when the process ends.
QString benchRuntimeDir();
