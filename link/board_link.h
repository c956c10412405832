#pragma once

#include "link/line_buffer.h"
#include "link/receive_result.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class SerialLine;

// The only path between the program and the serial port. It sends command lines while the
// gate is open, keeping what the device does not take yet in a bounded queue, and owns the
// port's receive event: it reads what waits, frames it into lines, checks and decodes every
// line, and hands the window one result per event.
class BoardLink : public QObject
{
    Q_OBJECT
public:
    // Dropped: nothing to send or the gate is closed. Sent: the whole line is on its way.
    // Refused: the queue has no room for it, and none of it was sent. Failed: the port
    // failed; lastError() says why.
    enum class SendResult { Dropped, Sent, Refused, Failed };

    // The queue holds about one second of the line's bytes (8N1: ten bits a byte), and at
    // least this much.
    static constexpr qsizetype MinQueueBytes = 4096;

    explicit BoardLink(SerialLine *port, QObject *parent = nullptr);

    // The program's own record that it opened a port; sending is gated by it alone.
    bool gateOpen() const { return m_gateOpen; }
    // Opening it hands the device first the rest of a line it had begun taking, if one was
    // kept (below).
    void setGateOpen(bool open);

    // An empty line, or any line while the gate is closed: Dropped, nothing written.
    // Otherwise the line's bytes as given plus one carriage return. The lines go out in
    // order: a line is written at once when none waits, and what the device does not take
    // waits in the queue; behind waiting lines it joins the queue if it fits whole, else it
    // is Refused. A line longer than the whole queue is taken when the queue is empty.
    // written() tells the line by its shown text (UTF-8; the bytes themselves when null)
    // once its carriage return went to the device, within this call or later.
    SendResult send(QByteArrayView line, const QByteArray &shown = {});
    QString lastError() const { return m_lastError; }

    // Bytes waiting for the device, and how many may wait at the port's rate.
    qsizetype queuedBytes() const { return m_queue.size(); }
    qsizetype queueCapacity() const;
    // Forgets the waiting lines: the port is closed or opened anew. A line the device has
    // begun taking keeps its rest with Keep (the same device comes back): the board holds the
    // line's head, and a new line would join it; the rest makes the line whole and goes
    // first once the gate opens. Forget drops that too (another device). Returns the shown
    // texts of the lines forgotten, oldest first, those a failed device left included.
    enum class BegunLine { Keep, Forget };
    QList<QByteArray> discardOutput(BegunLine begun);

    // The line being assembled (RX_Line).
    QByteArrayView pendingLine() const { return m_buffer.pending(); }
    void clearPendingLine() { m_buffer.clear(); }

signals:
    // One receive event's result; valid only during the call, so a receiver that keeps
    // something copies it.
    void received(const Quorlin::ReceiveResult &result);
    // The port's device went away; the port is closed already and nothing goes out of the
    // queue any more: discardOutput() names what was not sent.
    void lost(const QString &reason);
    // A line's carriage return went to the device: the line is sent. The text is valid only
    // during the call.
    void written(QByteArrayView shown);
    // The last waiting byte went to the device.
    void drained();
    // The gate opened or closed.
    void gateChanged(bool open);

private:
    // The port's receive event: the bytes waiting when it is taken, no more.
    void receive();
    // Hands the device what it takes of the queue.
    void writeQueued();
    // Removes what the device took from the queue's head.
    void taken(qint64 bytes);
    void portLost(const QString &reason);

    SerialLine *m_port;
    LineBuffer m_buffer;
    Quorlin::ReceiveResult m_result;
    QByteArray m_queue;
    // The lines in the queue, oldest first: where each begins and ends, counted in bytes the
    // device has taken since the link began, and its shown text.
    struct QueuedLine
    {
        qint64 begin;
        qint64 end;
        QByteArray shown;
    };
    QList<QueuedLine> m_lines;
    qint64 m_takenBytes = 0;
    // Lines forgotten when the device failed or went away, until discardOutput() names them.
    QList<QByteArray> m_notSent;
    QString m_lastError;
    bool m_gateOpen = false;
};
