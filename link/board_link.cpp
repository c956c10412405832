#include "link/board_link.h"

#include "link/serial_line.h"

#include <utility>

using namespace Quorlin;

BoardLink::BoardLink(SerialLine *port, QObject *parent)
    : QObject(parent)
    , m_port(port)
{
    connect(port, &SerialLine::rxChar, this, &BoardLink::receive);
    connect(port, &SerialLine::lost, this, &BoardLink::portLost);
    connect(port, &SerialLine::readyToWrite, this, &BoardLink::writeQueued);
}

qsizetype BoardLink::queueCapacity() const
{
    return qMax<qsizetype>(MinQueueBytes, m_port->baudRate() / 10);
}

BoardLink::SendResult BoardLink::send(QByteArrayView line, const QByteArray &shown)
{
    if (line.isEmpty() || !m_gateOpen)
        return SendResult::Dropped;
    // Never half a line: one that does not fit whole behind waiting lines waits nowhere. On an
    // empty queue any line is taken, however long.
    const bool waiting = !m_queue.isEmpty();
    if (waiting && m_queue.size() + line.size() + 1 > queueCapacity())
        return SendResult::Refused;
    const qint64 begin = m_takenBytes + m_queue.size();
    m_queue.append(line.data(), line.size());
    m_queue.append('\r');
    m_lines.append(
        { begin, m_takenBytes + m_queue.size(), shown.isNull() ? line.toByteArray() : shown });
    if (waiting)
        return SendResult::Sent;
    const qint64 written = m_port->write(m_queue);
    if (written < 0) {
        // The caller knows this line failed; nothing else waited.
        m_lines.removeLast();
        m_notSent = discardOutput(BegunLine::Forget);
        m_lastError = m_port->errorString();
        return SendResult::Failed;
    }
    taken(written);
    return SendResult::Sent;
}

void BoardLink::taken(qint64 bytes)
{
    if (bytes <= 0)
        return;
    m_queue.remove(0, bytes);
    m_takenBytes += bytes;
    // Told once the queue is as it stays, for a receiver that sends again.
    while (!m_lines.isEmpty() && m_lines.constFirst().end <= m_takenBytes)
        emit written(m_lines.takeFirst().shown);
}

void BoardLink::setGateOpen(bool open)
{
    if (open == m_gateOpen)
        return;
    m_gateOpen = open;
    emit gateChanged(open);
    if (open)
        writeQueued();
}

QList<QByteArray> BoardLink::discardOutput(BegunLine begun)
{
    // A line whose head the device has taken, up to a carriage return typed into it or not.
    const bool lineBegun = !m_lines.isEmpty() && m_lines.constFirst().begin < m_takenBytes;
    const qsizetype kept = begun == BegunLine::Keep && lineBegun ? 1 : 0;
    QList<QByteArray> notSent = std::exchange(m_notSent, {});
    for (qsizetype i = kept; i < m_lines.size(); ++i)
        notSent.append(m_lines.at(i).shown);
    m_lines.resize(kept);
    if (kept) {
        // Up to the begun line's end: a free line may hold a carriage return of its own.
        m_queue.truncate(m_lines.constFirst().end - m_takenBytes);
        return notSent;
    }
    m_queue.clear();
    return notSent;
}

void BoardLink::writeQueued()
{
    if (m_queue.isEmpty())
        return;
    const qint64 written = m_port->write(m_queue);
    if (written < 0) {
        // The port reports its loss itself, and the loss what was not sent.
        m_lastError = m_port->errorString();
        m_notSent = discardOutput(BegunLine::Forget);
        return;
    }
    taken(written);
    if (m_queue.isEmpty())
        emit drained();
}

void BoardLink::portLost(const QString &reason)
{
    m_notSent = discardOutput(BegunLine::Forget);
    emit lost(reason);
}

void BoardLink::receive()
{
    const qint64 count = m_port->inputCount();
    if (count <= 0)
        return;
    const QByteArray bytes = m_port->read(count);
    if (bytes.isEmpty())
        return;
    m_result.clear();
    m_result.bytes = bytes.size();
    m_buffer.feed(bytes, [this](QByteArrayView line) {
        if (Answer answer = command(line); !std::holds_alternative<std::monostate>(answer))
            m_result.answers.push_back(answer);
        m_result.lines.append(line.data(), line.size());
        m_result.lines.append('\r');
        ++m_result.lineCount;
    });
    emit received(m_result);
}
