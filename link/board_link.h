#pragma once

#include "link/line_buffer.h"
#include "link/receive_result.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class SerialLine;

// The only path between the program and the serial port. It sends command lines while the
// gate is open, and owns the port's receive event: it reads what waits, frames it into lines,
// checks and decodes every line, and hands the window one result per event.
class BoardLink : public QObject
{
    Q_OBJECT
public:
    enum class SendResult { Dropped, Sent, Failed };

    explicit BoardLink(SerialLine *port, QObject *parent = nullptr);

    SerialLine *port() const { return m_port; }

    // The program's own record that it opened a port; sending is gated by it alone.
    bool gateOpen() const { return m_gateOpen; }
    void setGateOpen(bool open) { m_gateOpen = open; }

    // An empty line, or any line while the gate is closed: Dropped, nothing written.
    // Otherwise the line's bytes as given plus one carriage return, in one write: Sent, or
    // Failed with lastError() holding the serial layer's text.
    SendResult send(QByteArrayView line);
    QString lastError() const { return m_lastError; }

    // The line being assembled (RX_Line).
    QByteArrayView pendingLine() const { return m_buffer.pending(); }
    void clearPendingLine() { m_buffer.clear(); }

signals:
    // One receive event's result; valid only during the call, so a receiver that keeps
    // something copies it.
    void received(const Quorlin::ReceiveResult &result);
    // The port's device went away; the port is closed already.
    void lost(const QString &reason);

private:
    // The port's receive event: the bytes waiting when it is taken, no more.
    void receive();

    SerialLine *m_port;
    LineBuffer m_buffer;
    Quorlin::ReceiveResult m_result;
    QByteArray m_out;
    QString m_lastError;
    bool m_gateOpen = false;
};
