#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

// What the board link needs of a serial port: bytes out, bytes in, and two events. TComPortN
// is the real one; tests put a fake behind it to reach the failures a device rarely shows on
// demand.
class SerialLine : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The line's rate in baud.
    virtual int baudRate() const = 0;

    // Hands bytes to the device without waiting. Returns how many it took, fewer than given
    // (even none) while the far end does not read, or -1 when the port is not open or the
    // device failed; errorString() then says why. After a short write, readyToWrite() tells
    // when the device takes bytes again.
    virtual qint64 write(QByteArrayView data) = 0;

    // Bytes waiting to be read, and reading them; a read returns at once with what waits.
    virtual qint64 inputCount() const = 0;
    virtual QByteArray read(qint64 maxSize) = 0;

    // The reason of the last failure, as the system words it.
    virtual QString errorString() const = 0;

signals:
    // Bytes are waiting; raised on the GUI thread.
    void rxChar(qint64 count);
    // The open device went away (cable pulled, far end closed). Raised once; the port is
    // already closed when it arrives.
    void lost(const QString &reason);
    // The device takes bytes again after a write that it took only in part.
    void readyToWrite();
};
