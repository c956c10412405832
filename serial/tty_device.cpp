#include "serial/tty_device.h"

#include "serial/device_holders.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

// The kernel's own termios2 carries any rate as a number, 14400 baud included; it cannot
// share a unit with the C library's <termios.h>.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

const QString TtyDevice::LockFailure = QStringLiteral("the device is locked by another program");

struct TtyDevice::Saved
{
    struct termios2 settings = {};
};

namespace {

QString systemError(int error)
{
    return qt_error_string(error);
}

// A close waits at most this long for what the device still holds to go out, and a little
// longer than those bytes take at the line's rate.
constexpr std::chrono::milliseconds MaxDrain { 2000 };
constexpr std::chrono::milliseconds DrainSlack { 250 };

enum class Drain { Sent, Held, Unknown };

// Waits until the device has handed on every byte it took, as the system counts them: Held
// when it still holds some once their time at the rate is up (a board that stopped reading
// holds them for good), Unknown when the count cannot be had (a device gone).
Drain waitUntilSent(int fd, int baud)
{
    using namespace std::chrono;
    int held = 0;
    if (::ioctl(fd, TIOCOUTQ, &held) != 0)
        return Drain::Unknown;
    // Ten bits a byte on the line.
    const auto time = [baud](int bytes) { return microseconds(qint64(bytes) * 10'000'000 / baud); };
    const auto deadline
        = steady_clock::now() + std::min<steady_clock::duration>(MaxDrain, time(held) + DrainSlack);
    // The count is read once more after the deadline: a wait that overslept is no reason to
    // drop bytes that are out by now.
    for (;;) {
        if (held <= 0)
            return Drain::Sent;
        const bool late = steady_clock::now() >= deadline;
        if (!late)
            std::this_thread::sleep_for(
                std::clamp<microseconds>(time(held), microseconds(500), milliseconds(10)));
        if (::ioctl(fd, TIOCOUTQ, &held) != 0)
            return Drain::Unknown;
        if (late && held > 0)
            return Drain::Held;
    }
}

// Whether a rate the driver set is one the far end still understands: one within 2% of the
// rate asked for, as an adapter's divisor gives it.
bool closeRate(speed_t set, speed_t asked)
{
    return qAbs(qint64(set) - qint64(asked)) * 50 <= qint64(asked);
}

// The rate the line receives at: the one it sends at when none of its own is set.
speed_t inputRate(const struct termios2 &line)
{
    return ((line.c_cflag >> IBSHIFT) & CBAUD) == B0 ? line.c_ospeed : line.c_ispeed;
}

constexpr tcflag_t FrameBits = CSIZE | PARENB | CSTOPB | CRTSCTS;

// Whether the line the driver set is the one asked for, as far as both ends must agree on it.
bool asAsked(const struct termios2 &set, const struct termios2 &asked)
{
    return (set.c_cflag & FrameBits) == (asked.c_cflag & FrameBits)
        && closeRate(set.c_ospeed, asked.c_ospeed) && closeRate(inputRate(set), inputRate(asked));
}

// A line as the error names it: "9600 Baud 8N1".
QString lineText(const struct termios2 &line)
{
    const int bits = 5 + int((line.c_cflag & CSIZE) >> 4);
    const QChar parity = !(line.c_cflag & PARENB) ? u'N' : (line.c_cflag & PARODD) ? u'O' : u'E';
    QString text = QStringLiteral("%1 Baud %2%3%4")
                       .arg(line.c_ospeed)
                       .arg(bits)
                       .arg(parity)
                       .arg((line.c_cflag & CSTOPB) ? 2 : 1);
    if (inputRate(line) != line.c_ospeed)
        text += QStringLiteral(", Empfang %1 Baud").arg(inputRate(line));
    if (line.c_cflag & CRTSCTS)
        text += QStringLiteral(", RTS/CTS");
    return text;
}

// Removes the lock file at path when the process it names has ended, whatever program wrote
// it: Qt's lock file finds that out for its own locks alone, and keeps for good another
// program's lock that outlived its process (minicom's "      1234 minicom student", the old
// binary form). The removal is done under the lock Qt's own takes for it, the lock read anew
// there, so that of two programs that found it stale neither removes what the other took.
void removeEndedLock(const QString &path)
{
    const auto ended = [&path] {
        const qint64 pid = DeviceHolders::lockFilePid(DeviceHolders::readLockFile(path));
        return pid > 0 && !DeviceHolders::isRunning(pid);
    };
    if (!ended())
        return;
    QLockFile removal(path + QLatin1String(".rmlock"));
    if (removal.tryLock(0) && ended())
        QFile::remove(path);
}

// The devices open in this process. A process that ends without closing them (as Qt ends
// it when the connection to the display breaks, at a logout say) closes each on its way
// out: its settings given back, its exclusive mode ended, which a pseudo-terminal would
// otherwise keep for as long as its other side is open, and its lock removed.
struct OpenDevices
{
    std::mutex mutex;
    std::vector<TtyDevice *> devices;
};

OpenDevices &openDevices()
{
    // Never destroyed: the exit handler may still need it after the statics are gone.
    static OpenDevices *const open = new OpenDevices;
    return *open;
}

void closeOpenDevicesAtExit()
{
    std::vector<TtyDevice *> left;
    {
        const std::lock_guard guard(openDevices().mutex);
        left.swap(openDevices().devices);
    }
    for (TtyDevice *device : left)
        device->close();
}

void recordOpen(TtyDevice *device)
{
    static const bool handlerInstalled = std::atexit(closeOpenDevicesAtExit) == 0;
    Q_UNUSED(handlerInstalled);
    const std::lock_guard guard(openDevices().mutex);
    openDevices().devices.push_back(device);
}

void recordClosed(TtyDevice *device)
{
    const std::lock_guard guard(openDevices().mutex);
    std::erase(openDevices().devices, device);
}

} // namespace

TtyDevice::TtyDevice() = default;

QString TtyDevice::lockPath(const QString &path)
{
    for (const char *folder : DeviceHolders::SharedLockFolders) {
        const QFileInfo info { QLatin1String(folder) };
        if (info.isDir() && info.isReadable() && info.isWritable())
            return QLatin1String(folder) + QLatin1Char('/') + DeviceHolders::lockFileName(path);
    }
    return {};
}

TtyDevice::~TtyDevice()
{
    close();
}

bool TtyDevice::open(const QString &path, int baud)
{
    close();
    const QString lock = lockPath(path);
    // A lock that names a running process and no program is another terminal's, which the
    // lock file below would take over.
    if (lock.isEmpty() || DeviceHolders::bareLockHolder(lock) != 0) {
        m_error = LockFailure;
        return false;
    }
    removeEndedLock(lock);
    auto lockFile = std::make_unique<QLockFile>(lock);
    // A lock whose process is gone is taken over at once; one held is a refusal.
    lockFile->setStaleLockTime(0);
    if (!lockFile->tryLock(0)) {
        m_error = LockFailure;
        return false;
    }

    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_error = systemError(errno);
        return false;
    }
    auto saved = std::make_unique<Saved>();
    if (::ioctl(fd, TCGETS2, &saved->settings) != 0) {
        m_error = systemError(errno);
        ::close(fd);
        return false;
    }
    // No further open of the device while it is ours, unless by root.
    ::ioctl(fd, TIOCEXCL);

    struct termios2 line = saved->settings;
    // Raw: bytes as they come, no line editing, no translation, no echo.
    line.c_iflag &= ~tcflag_t(
        IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    line.c_oflag &= ~tcflag_t(OPOST);
    line.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // 8 data bits, no parity, one stop bit, no hardware flow control, the modem lines
    // ignored; the receiver on.
    line.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    line.c_cflag |= CS8 | CLOCAL | CREAD | BOTHER | (BOTHER << IBSHIFT);
    line.c_ispeed = speed_t(baud);
    line.c_ospeed = speed_t(baud);
    // A read returns at once with what waits: being non-blocking, it fails with EAGAIN when
    // nothing does, so that an end of file means a hang-up and nothing else.
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    if (::ioctl(fd, TCSETS2, &line) != 0) {
        m_error = systemError(errno);
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    }
    // A driver that cannot make a setting may make another and still report success (the
    // serial core falls back to 9600 baud): the line is read back, and one the board would
    // not understand is a failed open, with the device given back as it was.
    struct termios2 set = {};
    const bool readBack = ::ioctl(fd, TCGETS2, &set) == 0;
    if (!readBack || !asAsked(set, line)) {
        m_error = readBack ? QStringLiteral("der Treiber stellt %1 ein statt %2")
                                 .arg(lineText(set), lineText(line))
                           : systemError(errno);
        ::ioctl(fd, TCSETS2, &saved->settings);
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    }
    // DTR and RTS inactive; a pseudo-terminal has no modem lines, which is no reason to fail.
    const int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &lines);

    m_fd = fd;
    m_baud = baud;
    m_droppedOutput = false;
    m_lock = std::move(lockFile);
    m_saved = std::move(saved);
    m_error.clear();
    recordOpen(this);
    return true;
}

void TtyDevice::close()
{
    if (m_fd >= 0) {
        // The settings the device had, its rate among them, come back only once the bytes it
        // took are out: given back at once, they would garble the rest of a line still on its
        // way. Once the system's count is empty, a setting that waits for the output lets the
        // driver wait for what the adapter itself still holds. What a device does not send in
        // its time (a board that stopped reading) is dropped instead, or the system's close
        // would wait half a minute for it. A device that went away takes none of this; that is
        // no failure of the close.
        const Drain drain = waitUntilSent(m_fd, m_baud);
        const bool sent = drain == Drain::Sent;
        m_droppedOutput = drain == Drain::Held;
        if (!sent)
            ::ioctl(m_fd, TCFLSH, TCOFLUSH);
        if (!sent || ::ioctl(m_fd, TCSETSW2, &m_saved->settings) != 0)
            ::ioctl(m_fd, TCSETS2, &m_saved->settings);
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
        recordClosed(this);
    }
    m_fd = -1;
    m_saved.reset();
    m_lock.reset();
}

qint64 TtyDevice::read(char *data, qint64 maxSize)
{
    for (;;) {
        const ssize_t n = ::read(m_fd, data, size_t(maxSize));
        if (n > 0)
            return n;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        // End of file is a hang-up: the far end closed or the carrier went.
        m_error = n == 0 ? QStringLiteral("hang-up") : systemError(errno);
        return -1;
    }
}

qint64 TtyDevice::write(const char *data, qint64 size)
{
    qint64 taken = 0;
    while (taken < size) {
        const ssize_t n = ::write(m_fd, data + taken, size_t(size - taken));
        if (n > 0) {
            taken += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        m_error = systemError(errno);
        return -1;
    }
    return taken;
}
