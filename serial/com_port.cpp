#include "serial/com_port.h"

#include "link/baud_rates.h"
#include "link/frame_clock.h"
#include "serial/port_names.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>

Q_LOGGING_CATEGORY(lcComPort, "quorlin.comport", QtInfoMsg)

namespace {

using Quorlin::BaudRates;
// A take that brings at least FloodBytes means a flood: the next one follows at once. One
// take brings at most GatherBytes, so that one event carries thousands of lines and the
// window still turns between events.
constexpr qsizetype FloodBytes = 256;
constexpr qsizetype GatherBytes = 64 * 1024;
constexpr qsizetype ReadChunk = 16 * 1024;
// Bytes stop flowing after this many frames in a row find none. A polled answer comes a
// moment after the frame of its request, so the frame after one that took an answer often
// finds none: the answers are then taken on the frames the polling ticks wake up for anyway,
// instead of each waking the loop on its own.
constexpr int QuietFrames = 2;

} // namespace

TComPortN::TComPortN(QObject *parent)
    : SerialLine(parent)
{
    connect(FrameClock::instance(), &FrameClock::arrive, this, [this] {
        if (m_flowing && !m_takeQueued)
            take();
    });
}

TComPortN::~TComPortN()
{
    close();
}

void TComPortN::setPort(const QString &name)
{
    m_port = name;
}

void TComPortN::setBaudRate(int baud)
{
    if (std::find(BaudRates.begin(), BaudRates.end(), baud) == BaudRates.end()) {
        qCWarning(lcComPort) << "baud rate" << baud << "is not one of the seven; keeping"
                             << m_baudRate;
        return;
    }
    m_baudRate = baud;
}

bool TComPortN::open()
{
    if (m_device.isOpen())
        return true;
    m_lossPending = false;

    const QString path = Quorlin::devicePath(m_port);
    if (path.isEmpty()) {
        m_errorString = tr("„%1“ ist kein Portname (COM1 bis COM20)").arg(m_port);
        qCWarning(lcComPort) << "open:" << m_errorString;
        return false;
    }
    // The lock file is named after the device itself, so that two links to one device are
    // exclusive as well. An absent device is told as absent, not as a lock that failed.
    const QString device = QFileInfo(path).canonicalFilePath();
    if (device.isEmpty()) {
        m_errorString = qt_error_string(ENOENT);
        qCWarning(lcComPort) << "open" << m_port << "as" << path << "failed:" << m_errorString;
        return false;
    }
    // /dev/ptmx would open as a fresh pseudo-terminal and /dev/tty as the terminal this
    // program runs in; neither, nor any other thing that is no character device, is a port.
    if (Quorlin::deviceRefusal(device) != Quorlin::DeviceRefusal::None) {
        m_errorString
            = tr("%1 führt zu %2, das ist keine serielle Schnittstelle").arg(m_port, device);
        qCWarning(lcComPort) << "open" << m_port << "refused:" << m_errorString;
        return false;
    }
    if (!m_device.open(device, m_baudRate)) {
        m_errorString = m_device.errorString();
        qCWarning(lcComPort) << "open" << m_port << "as" << device << "failed:" << m_errorString;
        return false;
    }
    m_errorString.clear();
    m_openedEntry = path;
    m_openedDevice = device;
    m_input.clear();
    m_flowing = false;
    m_readable = new QSocketNotifier(m_device.handle(), QSocketNotifier::Read, this);
    connect(m_readable, &QSocketNotifier::activated, this, &TComPortN::deviceReadable);
    m_writeRoom = new QSocketNotifier(m_device.handle(), QSocketNotifier::Write, this);
    m_writeRoom->setEnabled(false);
    connect(m_writeRoom, &QSocketNotifier::activated, this, [this] {
        m_writeRoom->setEnabled(false);
        emit readyToWrite();
    });
    qCDebug(lcComPort) << "opened" << m_port << "as" << device << "at" << m_baudRate;
    return true;
}

void TComPortN::close()
{
    delete m_readable;
    m_readable = nullptr;
    delete m_writeRoom;
    m_writeRoom = nullptr;
    m_device.close();
    m_input.clear();
    m_lossPending = false;
    m_flowing = false;
}

bool TComPortN::connected() const
{
    // A device that went away counts as closed from the first error on.
    return m_device.isOpen() && !m_lossPending;
}

qint64 TComPortN::write(QByteArrayView data)
{
    if (!m_device.isOpen() || m_lossPending) {
        m_errorString = tr("Port %1 ist nicht offen").arg(m_port);
        return -1;
    }
    const qint64 taken = m_device.write(data.data(), data.size());
    if (taken < 0) {
        // Hang-up, EIO, ENODEV: the device is gone, whatever the far end does.
        const QString reason = m_device.errorString();
        loseDevice(reason);
        m_errorString = reason;
        return -1;
    }
    if (taken < data.size())
        m_writeRoom->setEnabled(true);
    return taken;
}

QByteArray TComPortN::read(qint64 maxSize)
{
    if (maxSize <= 0 || m_input.isEmpty())
        return {};
    if (maxSize >= m_input.size())
        return std::exchange(m_input, QByteArray());
    QByteArray front = m_input.first(maxSize);
    m_input.remove(0, maxSize);
    return front;
}

void TComPortN::deviceReadable()
{
    // The first bytes after a quiet spell are handed on at once.
    take();
}

void TComPortN::take()
{
    m_takeQueued = false;
    if (!m_device.isOpen() || m_lossPending)
        return;
    const qsizetype before = m_input.size();
    const bool alive = gather();
    const qsizetype taken = m_input.size() - before;
    // Bytes that arrived before a loss are still handed on.
    if (taken > 0)
        emit rxChar(m_input.size());
    if (!alive) {
        loseDevice(m_device.errorString());
        return;
    }
    // The receiver may have closed the port.
    if (!m_device.isOpen())
        return;
    if (taken >= FloodBytes) {
        setWatching(false);
        m_flowing = true;
        m_emptyFrames = 0;
        m_takeQueued = true;
        QMetaObject::invokeMethod(this, &TComPortN::take, Qt::QueuedConnection);
    } else if (taken > 0) {
        // More is likely to come within the frame: it waits in the device until the frame
        // ends, and the device is not watched meanwhile.
        setWatching(false);
        m_flowing = true;
        m_emptyFrames = 0;
        FrameClock::instance()->request();
    } else if (m_flowing && ++m_emptyFrames < QuietFrames) {
        FrameClock::instance()->request();
    } else {
        m_flowing = false;
        setWatching(true);
    }
}

bool TComPortN::gather()
{
    qsizetype room = GatherBytes;
    while (room > 0) {
        const qsizetype at = m_input.size();
        const qsizetype chunk = qMin(room, ReadChunk);
        m_input.resize(at + chunk);
        const qint64 n = m_device.read(m_input.data() + at, chunk);
        m_input.resize(at + qMax<qint64>(0, n));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        room -= n;
    }
    return true;
}

void TComPortN::setWatching(bool watching)
{
    if (m_readable && m_readable->isEnabled() != watching)
        m_readable->setEnabled(watching);
}

void TComPortN::loseDevice(const QString &detail)
{
    if (m_lossPending || !m_device.isOpen())
        return;
    // A vanished device keeps the descriptor readable as fast as the event loop turns: stop
    // watching it, and close on the next turn.
    m_lossPending = true;
    m_flowing = false;
    setWatching(false);
    if (m_writeRoom)
        m_writeRoom->setEnabled(false);
    const QString reason = tr("Das Gerät von %1 ist nicht mehr da").arg(m_port);
    qCWarning(lcComPort) << reason << "-" << detail;
    QMetaObject::invokeMethod(
        this, [this, reason] { closeLost(reason); }, Qt::QueuedConnection);
}

void TComPortN::closeLost(const QString &reason)
{
    if (!m_lossPending)
        return;
    close();
    m_errorString = reason;
    emit lost(reason);
}
