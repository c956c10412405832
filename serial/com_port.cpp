#include "serial/com_port.h"

#include "link/baud_rates.h"
#include "link/frame_clock.h"
#include "serial/port_names.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QScopedValueRollback>
#include <QSerialPort>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcComPort, "quorlin.comport", QtInfoMsg)

namespace {

using Quorlin::BaudRates;
using Quorlin::FrameMs;
// A terminal hands over at most a few KiB per read. A read that brings at least FloodBytes
// means a flood: the bytes that are already there are taken along up to GatherBytes, so that
// one event carries thousands of lines.
constexpr qint64 FloodBytes = 256;
constexpr qint64 GatherBytes = 64 * 1024;

} // namespace

TComPortN::TComPortN(QObject *parent)
    : SerialLine(parent)
    , m_serial(new QSerialPort(this))
{
    connect(FrameClock::instance(), &FrameClock::arrive, this, [this] {
        if (m_waitingForFrame)
            deliver();
    });
    connect(m_serial, &QSerialPort::readyRead, this, &TComPortN::handleReadyRead);
    connect(m_serial, &QSerialPort::errorOccurred, this, &TComPortN::handleError);
}

void TComPortN::handleReadyRead()
{
    // The serial layer keeps what arrives in its buffer until the frame ends; while a
    // delivery gathers, its own waits signal here too.
    if (m_waitingForFrame || m_delivering)
        return;
    const qint64 since = m_sinceDelivery.isValid() ? m_sinceDelivery.elapsed() : FrameMs;
    if (m_paced && since < FrameMs) {
        // A full buffer makes the serial layer stop reading, and so stop waking the loop,
        // until the frame ends; the bytes wait in the device.
        m_serial->setReadBufferSize(m_serial->bytesAvailable());
        m_waitingForFrame = true;
        FrameClock::instance()->request();
        return;
    }
    deliver();
}

void TComPortN::deliver()
{
    m_waitingForFrame = false;
    if (!m_serial->isOpen())
        return;
    // Bytes that arrived before a loss are still delivered; only waiting stops.
    {
        const QScopedValueRollback gathering(m_delivering, true);
        if (m_serial->readBufferSize() != 0) {
            // What waited in the device during the frame joins this event.
            m_serial->setReadBufferSize(0);
            m_serial->waitForReadyRead(0);
        }
        if (m_serial->bytesAvailable() >= FloodBytes) {
            while (m_serial->bytesAvailable() < GatherBytes && !m_lossPending
                && m_serial->waitForReadyRead(0)) { }
        }
    }
    const qint64 count = m_serial->bytesAvailable();
    if (count == 0 || !m_serial->isOpen())
        return;
    m_paced = count < FloodBytes;
    m_sinceDelivery.start();
    emit rxChar(count);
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
    if (m_serial->isOpen())
        return true;
    m_lossPending = false;

    const QString path = Quorlin::devicePath(m_port);
    if (path.isEmpty()) {
        m_errorString = tr("\"%1\" is no port name (COM1 to COM20)").arg(m_port);
        qCWarning(lcComPort) << "open:" << m_errorString;
        return false;
    }
    // The serial layer's lock file is named after the path it is given, so two links to one
    // device are only exclusive when both open the device itself.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString device = canonical.isEmpty() ? path : canonical;
#ifndef Q_OS_WIN
    // The serial layer takes its lock before it looks for the device; an absent device would
    // then be reported as a lock failure whenever another program tries the same name.
    if (canonical.isEmpty()) {
        m_errorString = qt_error_string(ENOENT);
        qCWarning(lcComPort) << "open" << m_port << "as" << path << "failed:" << m_errorString;
        return false;
    }
    // /dev/ptmx would open as a fresh pseudo-terminal and /dev/tty as the terminal this
    // program runs in; neither, nor any other thing that is no character device, is a port.
    if (Quorlin::deviceRefusal(device) != Quorlin::DeviceRefusal::None) {
        m_errorString = tr("%1 leads to %2, which is no serial port").arg(m_port, device);
        qCWarning(lcComPort) << "open" << m_port << "refused:" << m_errorString;
        return false;
    }
#endif

    m_serial->setPortName(device);
    m_serial->setBaudRate(m_baudRate);
    m_serial->setDataBits(QSerialPort::Data8);
    m_serial->setParity(QSerialPort::NoParity);
    m_serial->setStopBits(QSerialPort::OneStop);
    m_serial->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_serial->open(QIODevice::ReadWrite)) {
        m_errorString = m_serial->errorString();
        qCWarning(lcComPort) << "open" << m_port << "as" << device << "failed:" << m_errorString;
        return false;
    }
    // A pseudo-terminal has no modem lines; that is no reason to fail the open.
    const bool dtrSet = m_serial->setDataTerminalReady(false);
    const bool rtsSet = m_serial->setRequestToSend(false);
    if (!dtrSet || !rtsSet)
        qCDebug(lcComPort) << "DTR/RTS not set on" << device << ":" << m_serial->errorString();
    m_serial->clearError();
    m_errorString.clear();
#ifdef Q_OS_UNIX
    m_writeRoom = new QSocketNotifier(m_serial->handle(), QSocketNotifier::Write, this);
    m_writeRoom->setEnabled(false);
    connect(m_writeRoom, &QSocketNotifier::activated, this, [this] {
        m_writeRoom->setEnabled(false);
        emit readyToWrite();
    });
#endif
    qCDebug(lcComPort) << "opened" << m_port << "as" << device << "at" << m_baudRate;
    return true;
}

void TComPortN::close()
{
    delete m_writeRoom;
    m_writeRoom = nullptr;
    m_lossPending = false;
    m_paced = false;
    m_waitingForFrame = false;
    m_serial->setReadBufferSize(0);
    if (m_serial->isOpen())
        m_serial->close();
}

bool TComPortN::connected() const
{
    // A device that went away counts as closed from the first error on.
    return m_serial->isOpen() && !m_lossPending;
}

qint64 TComPortN::write(QByteArrayView data)
{
    if (!m_serial->isOpen() || m_lossPending) {
        m_errorString = tr("Port %1 is not open").arg(m_port);
        return -1;
    }
#ifdef Q_OS_UNIX
    // Straight to the device, which the serial layer opened non-blocking: the serial layer
    // would keep what the device does not take in a buffer of its own without bound, and
    // read a full device as a failure. What does not fit now is the caller's to keep.
    qint64 taken = 0;
    while (taken < data.size()) {
        const ssize_t n
            = ::write(m_serial->handle(), data.data() + taken, size_t(data.size() - taken));
        if (n > 0) {
            taken += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        // Hang-up, EIO, ENODEV: the device is gone, whatever the far end does.
        const QString reason = qt_error_string(errno);
        loseDevice(reason);
        m_errorString = reason;
        return -1;
    }
    if (taken < data.size())
        m_writeRoom->setEnabled(true);
    return taken;
#else
    const qint64 written = m_serial->write(data.data(), data.size());
    if (written != data.size()) {
        m_errorString = m_serial->errorString();
        qCWarning(lcComPort) << "write to" << m_port << "refused:" << m_errorString;
        return -1;
    }
    return written;
#endif
}

qint64 TComPortN::inputCount() const
{
    return m_serial->isOpen() ? m_serial->bytesAvailable() : 0;
}

QByteArray TComPortN::read(qint64 maxSize)
{
    if (!m_serial->isOpen() || maxSize <= 0)
        return {};
    return m_serial->read(maxSize);
}

void TComPortN::handleError()
{
    const QSerialPort::SerialPortError error = m_serial->error();
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError
        && error != QSerialPort::WriteError)
        return;
    // After a hang-up the read sees end of file and the serial layer's text is a stale
    // errno, which would only mislead; it goes to the diagnostics alone.
    loseDevice(m_serial->errorString());
}

void TComPortN::loseDevice(const QString &detail)
{
    if (m_lossPending || !m_serial->isOpen())
        return;
    // A vanished device keeps signalling errors as fast as the event loop turns, and the
    // serial layer must not be closed from inside its own notifier: close on the next turn
    // and ignore the storm until then.
    m_lossPending = true;
    if (m_writeRoom)
        m_writeRoom->setEnabled(false);
    const QString reason = tr("The device of %1 went away").arg(m_port);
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
