#pragma once

#include "link/serial_line.h"

#include <QElapsedTimer>

class QSerialPort;
class QSocketNotifier;

// The serial component: one COM port over QSerialPort, on the GUI thread.
// Port name and baud rate are stored while closed and used at the next open; the line is
// always 8N1 without flow control, with DTR and RTS held inactive.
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
    bool connected() const override;

    // Hands the device as many bytes as it takes now, without waiting: a far end that reads
    // slowly or not at all makes this short, not a failure. -1, with errorString() set, when
    // the port is not open or the device failed; a failed device is then lost as well.
    qint64 write(QByteArrayView data) override;
    // A loss has been seen and its report is on its way.
    bool lossPending() const { return m_lossPending; }

    // Bytes waiting in the input buffer, and reading them (returns at once with what waits).
    qint64 inputCount() const override;
    QByteArray read(qint64 maxSize) override;

    QString errorString() const override { return m_errorString; }

    // rxChar(): the first bytes after a quiet frame raise it at once; while bytes keep
    // trickling in, it comes at most once a frame and brings all that arrived meanwhile, so
    // that a line a millisecond costs one receive event a frame, not one a line. Under a
    // flood, which fills each event anyway, it comes as fast as the receiver takes the bytes.

private:
    void handleReadyRead();
    // Raises rxChar for what waits now.
    void deliver();
    void handleError();
    // Closes the port on the next turn of the loop and reports the loss then, once.
    void loseDevice(const QString &detail);
    void closeLost(const QString &reason);

    QSerialPort *m_serial = nullptr;
    // Watches the device for room while a write was short.
    QSocketNotifier *m_writeRoom = nullptr;
    QString m_port = QStringLiteral("COM1");
    int m_baudRate = 115200;
    QString m_errorString;
    // A loss was seen and the close that reports it is queued.
    bool m_lossPending = false;
    // The last receive event brought a trickle, so the next one waits for its frame to end.
    bool m_paced = false;
    bool m_delivering = false;
    QElapsedTimer m_sinceDelivery;
    // What arrived waits in the device for the end of the frame.
    bool m_waitingForFrame = false;
};
