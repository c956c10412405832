#pragma once

#include "link/serial_line.h"

#include <QByteArray>
#include <QString>

#include <limits>

// A serial port without a device, for the board link's tests: what the link writes is kept,
// the device takes only as many bytes as it has room for, and received bytes, failures and a
// lost device come when the test says so.
class FakeSerialLine : public SerialLine
{
    Q_OBJECT
public:
    using SerialLine::SerialLine;

    int baudRate() const override { return m_baud; }
    qint64 write(QByteArrayView data) override
    {
        if (!m_open) {
            if (m_error.isEmpty())
                m_error = QStringLiteral("not open");
            return -1;
        }
        if (!m_failure.isEmpty()) {
            m_error = m_failure;
            return -1;
        }
        const qint64 taken = qMin<qint64>(data.size(), m_room);
        m_written.append(data.first(taken));
        m_room -= taken;
        return taken;
    }
    qint64 inputCount() const override { return m_input.size(); }
    QByteArray read(qint64 maxSize) override
    {
        const QByteArray bytes = m_input.first(qMin<qint64>(maxSize, m_input.size()));
        m_input.remove(0, bytes.size());
        return bytes;
    }
    QString errorString() const override { return m_error; }

    void setOpen(bool open) { m_open = open; }
    void setBaudRate(int baud) { m_baud = baud; }
    // Bytes the device takes from now on; unlimited at start.
    void setRoom(qint64 bytes) { m_room = bytes; }
    // The far end reads: the device takes this many more, and says so.
    void makeRoom(qint64 bytes)
    {
        m_room += bytes;
        emit readyToWrite();
    }
    // Every later write fails with this reason; an empty one ends the failure.
    void setFailure(const QString &reason) { m_failure = reason; }
    // Everything the device took, in order.
    QByteArray written() const { return m_written; }

    // Bytes arrive and the receive event is raised for them.
    void arrive(QByteArrayView bytes)
    {
        m_input.append(bytes);
        emit rxChar(m_input.size());
    }
    // The device goes away: the port closes and says so once.
    void loseDevice(const QString &reason)
    {
        m_open = false;
        m_error = reason;
        emit lost(reason);
    }

private:
    QByteArray m_written;
    QByteArray m_input;
    QString m_error;
    QString m_failure;
    qint64 m_room = std::numeric_limits<qint64>::max();
    int m_baud = 115200;
    bool m_open = true;
};
