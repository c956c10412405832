#pragma once

#include "link/line_buffer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class TComPortN;

// The only path between the program and the serial port: sends command lines while the
// gate is open and turns received bytes into lines.
class BoardLink : public QObject
{
    Q_OBJECT
public:
    enum class SendResult { Dropped, Sent, Failed };

    explicit BoardLink(TComPortN *port, QObject *parent = nullptr);

    TComPortN *port() const { return m_port; }

    // The program's own record that it opened a port; sending is gated by it alone.
    bool gateOpen() const { return m_gateOpen; }
    void setGateOpen(bool open) { m_gateOpen = open; }

    // An empty line, or any line while the gate is closed: Dropped, nothing written.
    // Otherwise the line's bytes as given plus one carriage return, in one write: Sent, or
    // Failed with lastError() holding the serial layer's text.
    SendResult send(QByteArrayView line);
    QString lastError() const { return m_lastError; }

    // Reads what waits at the port and frames it: rxActivity() once, then lineReceived()
    // for every completed non-empty line, in order.
    void receiveAvailable();

    // Feeds bytes as if they had been read from the port.
    void receiveBytes(QByteArrayView bytes);

    // The line being assembled (RX_Line).
    QByteArrayView pendingLine() const { return m_buffer.pending(); }
    void clearPendingLine() { m_buffer.clear(); }

signals:
    void rxActivity();
    void lineReceived(QByteArrayView line);

private:
    TComPortN *m_port;
    LineBuffer m_buffer;
    QByteArray m_out;
    QString m_lastError;
    bool m_gateOpen = false;
};
