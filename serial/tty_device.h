#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

class QLockFile;

// A serial device of the system, opened as terminal programs open one: for reading and
// writing, non-blocking, and for this program alone (a lock file where other programs look
// for one, and the terminal's exclusive mode); the line raw, 8N1 at the rate given, without
// flow control, DTR and RTS inactive. Closing gives the device back with the settings it
// had, once what was written has gone out (waiting no longer than that takes at the rate, two
// seconds at most), and so does an end of the process that leaves it open (an exit, not a
// crash). The program reads and writes the descriptor itself, so that nothing but its own
// notifiers wakes the event loop for the device.
class TtyDevice
{
public:
    // What errorString() says when another program holds the device's lock.
    static const QString LockFailure;
    // Where the lock of the device at path goes: the first of the shared lock folders this
    // user may write, so that programs built on Qt's serial port module and this one see each
    // other's locks; empty when there is none.
    static QString lockPath(const QString &path);

    TtyDevice();
    ~TtyDevice();
    TtyDevice(const TtyDevice &) = delete;
    TtyDevice &operator=(const TtyDevice &) = delete;

    // Opens the device at path (after all links) at the rate given. False, with
    // errorString() set, when it cannot be had or its driver sets a line other than the one
    // asked for; nothing is left open or locked then, and the device keeps its settings.
    bool open(const QString &path, int baud);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    // Whether the last close dropped bytes the device had taken, as it does with those it
    // could not send in their time: the far end may then hold the head of a line whose next
    // bytes never came. False again from the next open on.
    bool droppedOutput() const { return m_droppedOutput; }
    int handle() const { return m_fd; }

    // Bytes read into data without waiting: 0 when nothing waits, -1 when the device failed
    // or hung up (errorString() says how).
    qint64 read(char *data, qint64 maxSize);
    // Bytes the device took without waiting: fewer than given, even 0, while its buffer is
    // full; -1 when it failed.
    qint64 write(const char *data, qint64 size);

    QString errorString() const { return m_error; }

private:
    int m_fd = -1;
    int m_baud = 0;
    bool m_droppedOutput = false;
    std::unique_ptr<QLockFile> m_lock;
    // The settings the device had before the open, given back at the close.
    struct Saved;
    std::unique_ptr<Saved> m_saved;
    QString m_error;
};
