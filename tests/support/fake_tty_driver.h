#pragma once

#include <QString>
#include <QtGlobal>

// What a USB adapter's driver does that a pseudo-terminal does not, played in front of one
// pseudo-terminal for the calls this process makes on it: the bytes written stay held in the
// driver, and the last of them in the adapter's chip, where the system's count of held bytes
// does not see them, until the line has sent them at its rate, or for good when the far end
// stopped reading. It counts what a real adapter would garble or make the close wait for. It
// may also set another rate than the one asked for and report success, as a driver does that
// cannot make that rate.
//
// Only for the one test program whose sources hold it: linked in, it stands in for the C
// library's ioctl, write and close throughout that program, and passes every call on.
class FakeTtyDriver
{
public:
    struct Model
    {
        // Whether the held bytes go out at the line's rate; false for a board that stopped
        // reading.
        bool sends = true;
        // How many of the held bytes the adapter's chip holds, unseen by the count.
        int chipBytes = 0;
        // A rate the driver cannot make (0 for none), and the one it sets instead.
        unsigned askedRate = 0;
        unsigned setRate = 0;
    };

    // Plays the driver of the device at path (a pseudo-terminal's slave) until destroyed.
    FakeTtyDriver(const QString &path, Model model);
    ~FakeTtyDriver();
    FakeTtyDriver(const FakeTtyDriver &) = delete;
    FakeTtyDriver &operator=(const FakeTtyDriver &) = delete;

    // Bytes still held when the rate changed without waiting for them: they went out at the
    // new rate, garbled.
    qint64 garbled() const;
    // Bytes held when the device was closed, and when a setting that waits for the output
    // was made while the device sends nothing: the system waits for them, up to half a minute
    // at a close and for good otherwise.
    qint64 heldAtClose() const;
    // Bytes dropped by an output flush.
    qint64 dropped() const;
};
