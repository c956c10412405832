#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QSerialPort;

// The serial component: one COM port over QSerialPort, on the GUI thread.
// Port name and baud rate are stored while closed and used at the next open; the line is
// always 8N1 without flow control, with DTR and RTS held inactive.
class TComPortN : public QObject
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
    int baudRate() const { return m_baudRate; }

    // Opens the stored port for reading and writing, exclusively. Returns connected();
    // on failure the port stays closed and errorString() tells the operating system's reason.
    bool open();
    // Closing a port that is not open does nothing.
    void close();
    bool connected() const;

    // Hands all bytes to the port in one call. False, with errorString() set, when the port
    // is not open or refuses them.
    bool write(QByteArrayView data);

    // Bytes waiting in the input buffer, and reading them (returns at once with what waits).
    qint64 inputCount() const;
    QByteArray read(qint64 maxSize);

    QString errorString() const { return m_errorString; }

    // The device a COM name stands for: on Linux <runtime dir>/quorlin/COMn when that
    // exists, else the default table (COM1-4 ttyS0-3, COM5-12 ttyUSB0-7, COM13-20 ttyACM0-7).
    // Empty for a name that is no COM name.
    static QString devicePath(const QString &comName);

    // The shortest time between two receive events while bytes trickle in: a screen's frame.
    static constexpr int FrameMs = 16;

signals:
    // Bytes are waiting; raised on the GUI thread. The first bytes after a quiet frame raise
    // it at once; while bytes keep trickling in, it comes at most once a frame and brings all
    // that arrived meanwhile, so that a line a millisecond costs one receive event a frame,
    // not one a line. Under a flood, which fills each event anyway, it comes as fast as the
    // receiver takes the bytes.
    void rxChar(qint64 count);
    // The open device went away (cable pulled, far end closed). Raised once; the port is
    // already closed when it arrives.
    void lost(const QString &reason);

private:
    void handleReadyRead();
    // Raises rxChar for what waits now.
    void deliver();
    void handleError();
    void closeLost(const QString &reason);

    QSerialPort *m_serial = nullptr;
    QString m_port = QStringLiteral("COM1");
    int m_baudRate = 115200;
    QString m_errorString;
    // A loss was seen and the close that reports it is queued.
    bool m_lossPending = false;
    // The last receive event brought a trickle, so the next one waits for its frame to end.
    bool m_paced = false;
    bool m_delivering = false;
    QElapsedTimer m_sinceDelivery;
    QTimer m_frameEnd;
};
