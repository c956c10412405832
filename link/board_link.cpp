#include "link/board_link.h"

#include "platform/com_port.h"

BoardLink::BoardLink(TComPortN *port, QObject *parent)
    : QObject(parent)
    , m_port(port)
{
}

BoardLink::SendResult BoardLink::send(QByteArrayView line)
{
    if (line.isEmpty() || !m_gateOpen)
        return SendResult::Dropped;
    // The line and its carriage return go out in one write: a refused write sends nothing
    // further and is not logged.
    m_out.resize(0);
    m_out.append(line.data(), line.size());
    m_out.append('\r');
    if (!m_port->write(m_out)) {
        m_lastError = m_port->errorString();
        return SendResult::Failed;
    }
    return SendResult::Sent;
}

void BoardLink::receiveAvailable()
{
    const qint64 count = m_port->inputCount();
    if (count <= 0)
        return;
    receiveBytes(m_port->read(count));
}

void BoardLink::receiveBytes(QByteArrayView bytes)
{
    emit rxActivity();
    m_buffer.feed(bytes, [this](QByteArrayView line) { emit lineReceived(line); });
}
