#include "link/board_link.h"

#include "link/serial_line.h"

using namespace Quorlin;

BoardLink::BoardLink(SerialLine *port, QObject *parent)
    : QObject(parent)
    , m_port(port)
{
    connect(port, &SerialLine::rxChar, this, &BoardLink::receive);
    connect(port, &SerialLine::lost, this, &BoardLink::lost);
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
    const qint64 written = m_port->write(m_out);
    if (written != m_out.size()) {
        m_lastError = m_port->errorString();
        return SendResult::Failed;
    }
    return SendResult::Sent;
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
