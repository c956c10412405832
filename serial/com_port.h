#pragma once

#include "link/serial_line.h"
#include "serial/tty_device.h"

#include <QByteArray>

class QSocketNotifier;

// The serial component: one COM port on the GUI thread, over the system's device.
// Port name and baud rate are stored while closed and used at the next open; the line is
// always 8N1 without flow control, with DTR and RTS held inactive.
//
// Receiving follows the program's frame clock. The first bytes after a quiet spell raise
// rxChar() at once; while bytes keep coming, the port stops watching the device and takes
// what arrived at the end of each frame, so that a steady dialogue costs one wake-up a frame,
// not one for every line. Two frames in a row that bring nothing make the port watch again,
// so that a polled answer, due a moment after the frame of its request, waits for the next
// frame rather than waking the loop for itself. Under a flood, which fills each receive
// event anyway, events follow each other as fast as the receiver takes them.
class TComPortN : public SerialLine
{
    Q_OBJECT
public:
    explicit TComPortN(QObject *parent = nullptr);
    ~TComPortN() override;

    // "COM1" to "COM20"; anything else opens nothing.
    void setPort(const QString &name);
    QString port() const { return m_port; }

    // One of 4800, 9600, 14400, 19200, 38400, 57600, 115200.
    void setBaudRate(int baud);
    int baudRate() const override { return m_baudRate; }

    // Opens the stored port for reading and writing, exclusively. Returns connected();
    // on failure the port stays closed and errorString() tells the operating system's reason.
    bool open();
    // Closing a port that is not open does nothing.
    void close();
    // Whether the port is open and its device still there.
    bool connected() const;
    // Whether its last close dropped bytes the device had taken and not sent (see TtyDevice).
    bool droppedAtClose() const { return m_device.droppedOutput(); }
    // What the last open went through: the port name's entry (a link of the link folder, or
    // the device itself) and the device it led to. Both stay after the close, so that a loss
    // names what was lost even when the link went with the device.
    QString openedEntry() const { return m_openedEntry; }
    QString openedDevice() const { return m_openedDevice; }

    // Hands the device as many bytes as it takes now, without waiting: a far end that reads
    // slowly or not at all makes this short, not a failure. -1, with errorString() set, when
    // the port is not open or the device failed; a failed device is then lost as well.
    qint64 write(QByteArrayView data) override;
    // A loss has been seen and its report is on its way.
    bool lossPending() const { return m_lossPending; }

    // Bytes taken from the device and not yet read, and reading them.
    qint64 inputCount() const override { return m_input.size(); }
    QByteArray read(qint64 maxSize) override;

    QString errorString() const override { return m_errorString; }

private:
    // The device has bytes, or hung up, while the port watched it.
    void deviceReadable();
    // Takes what waits in the device and hands it on, then decides how to wait for more.
    void take();
    // Reads what waits into the input, up to GatherBytes; false when the device failed.
    bool gather();
    void setWatching(bool watching);
    // Closes the port on the next turn of the loop and reports the loss then, once.
    void loseDevice(const QString &detail);
    void closeLost(const QString &reason);

    TtyDevice m_device;
    // Watches the device for bytes while none flow, and for room while a write was short.
    QSocketNotifier *m_readable = nullptr;
    QSocketNotifier *m_writeRoom = nullptr;
    QByteArray m_input;
    QString m_port = QStringLiteral("COM1");
    QString m_openedEntry;
    QString m_openedDevice;
    int m_baudRate = 115200;
    QString m_errorString;
    // A loss was seen and the close that reports it is queued.
    bool m_lossPending = false;
    // Bytes flow: the port takes them at the end of each frame instead of watching.
    bool m_flowing = false;
    // Frames in a row that found nothing while bytes flowed; set to 0 whenever they start.
    int m_emptyFrames = 0;
    // A flood: the next take follows at once.
    bool m_takeQueued = false;
};
