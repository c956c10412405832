#pragma once

#include <QString>

#include <termios.h>

// A pseudo-terminal pair: the master for whoever plays the far end, the slave raw at a chosen
// speed for the program that opens its device. The slave is held open here as well, so the
// master reads no EIO while the program has the device closed.
class PtyPair
{
public:
    PtyPair() = default;
    // Closes both ends.
    ~PtyPair() { close(); }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    // Opens a new pair, closing any held one first: the slave raw (no echo, no line
    // processing) at `speed` (a termios constant such as B115200), the master non-blocking,
    // both closed on exec. False, with errorString() set, when any step fails; nothing is left
    // open then.
    bool open(speed_t speed);
    // Closes the master alone, like a far end that goes away; the slave stays held, which
    // keeps its number from being handed to another process meanwhile.
    void closeMaster();
    // Closes both ends.
    void close();

    // The master's descriptor, -1 when it is closed.
    int master() const { return m_master; }
    // The slave's descriptor (non-blocking), -1 when it is closed.
    int slave() const { return m_slave; }
    // The slave's device ("/dev/pts/5") of the pair opened last.
    QString slavePath() const { return m_slavePath; }
    // What went wrong in the last open().
    QString errorString() const { return m_errorString; }

private:
    bool fail(const QString &what);

    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QString m_errorString;
};
