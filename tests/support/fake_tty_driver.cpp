/*
 * Keeps a running model of the bytes a serial driver would still hold, updated by wrappers around
 * ioctl, write and close. A wrapper first checks that the descriptor is the watched device, then
 * takes the mutex and calls advance() to bring the model up to now before it reads or changes it.
 * Calls on other descriptors go straight to the C library, as do all calls while no FakeTtyDriver
 * exists.
 */
#include "support/fake_tty_driver.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// The kernel's own termios2, as the program under test uses it.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Driver
{
    dev_t device = 0;
    FakeTtyDriver::Model model;
    std::mutex mutex;
    // Bytes written and not yet on the line.
    double held = 0;
    Clock::time_point since = Clock::now();
    // The line's rate as last set.
    double rate = 0;
    qint64 garbled = 0;
    qint64 heldAtClose = 0;
    qint64 dropped = 0;

    // The line sends what it holds at ten bits a byte.
    void advance()
    {
        const Clock::time_point now = Clock::now();
        if (model.sends && rate > 0)
            held = std::max(
                0.0, held - std::chrono::duration<double>(now - since).count() * rate / 10);
        since = now;
    }
    qint64 heldBytes() const { return qint64(std::ceil(held)); }
    // What the system's count would show: with 100.4 bytes held and 64 in the chip, 101 - 64 = 37.
    // It is 0 while the chip alone can hold the rest.
    qint64 counted() const { return std::max<qint64>(0, heldBytes() - model.chipBytes); }
    // A setting or drain that waits until the output is out.
    void waitForOutput()
    {
        if (!model.sends) {
            // The system would wait for good.
            heldAtClose += heldBytes();
            return;
        }
        // Sleeps with the mutex held, so other calls on the device wait too. With no rate set yet
        // there is no time to work out, and the bytes count as sent at once.
        if (rate > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(held * 10 / rate));
        held = 0;
        since = Clock::now();
    }
};

std::atomic<Driver *> installed { nullptr };

// Compares device numbers, not descriptors or paths, so every descriptor open on the terminal
// matches.
Driver *driverOf(int fd)
{
    Driver *driver = installed.load();
    if (!driver)
        return nullptr;
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode) || status.st_rdev != driver->device)
        return nullptr;
    return driver;
}

template<typename Function> Function *real(const char *name)
{
    // RTLD_NEXT finds the definition after this program's own; a plain lookup by name could return
    // the wrapper and recurse.
    return reinterpret_cast<Function *>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    static auto *const next = real<int(int, unsigned long, ...)>("ioctl");
    va_list args;
    va_start(args, request);
    // Read as a pointer for every request; those that pass a number, such as TCFLSH, convert it
    // back.
    void *const arg = va_arg(args, void *);
    va_end(args);
    Driver *const driver = driverOf(fd);
    if (!driver)
        return next(fd, request, arg);

    const std::lock_guard guard(driver->mutex);
    driver->advance();
    switch (request) {
    case TIOCOUTQ:
        *static_cast<int *>(arg) = int(driver->counted());
        return 0;
    case TCSETS2:
    case TCSETSW2:
    case TCSETSF2: {
        // A copy, so the caller's settings stay as asked while the terminal gets the replaced
        // rate. Reading the settings back then shows the rate really set.
        termios2 line = *static_cast<const termios2 *>(arg);
        if (driver->model.askedRate != 0 && line.c_ospeed == driver->model.askedRate) {
            // BOTHER tells the kernel to take the speeds from c_ospeed and c_ispeed instead of a
            // fixed rate code.
            line.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
            line.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
            line.c_ospeed = line.c_ispeed = driver->model.setRate;
        }
        // Must come before the new rate is stored: the held bytes drain at the old one. 1152 bytes
        // at 115200 baud take 0.1 s. TCSETS2 does not wait, so a changed rate garbles what is
        // held.
        if (request != TCSETS2)
            driver->waitForOutput();
        else if (line.c_ospeed != driver->rate)
            driver->garbled += driver->heldBytes();
        driver->rate = line.c_ospeed;
        return next(fd, request, &line);
    }
    case TCSBRK:
        // tcdrain(): any argument but 0.
        if (arg)
            driver->waitForOutput();
        break;
    case TCFLSH: {
        const auto queue = int(reinterpret_cast<std::intptr_t>(arg));
        if (queue == TCOFLUSH || queue == TCIOFLUSH) {
            // The chip sends what it has; the driver's buffer is dropped.
            const qint64 drop = driver->counted();
            // Leaves the chip's share: of 100.4 bytes held with 64 in the chip, 37 are dropped and
            // 63.4 remain.
            driver->dropped += drop;
            driver->held -= double(drop);
        }
        break;
    }
    default:
        break;
    }
    return next(fd, request, arg);
}

extern "C" ssize_t write(int fd, const void *data, size_t size)
{
    static auto *const next = real<ssize_t(int, const void *, size_t)>("write");
    const ssize_t n = next(fd, data, size);
    if (n > 0) {
        if (Driver *const driver = driverOf(fd)) {
            const std::lock_guard guard(driver->mutex);
            // Comes before the new bytes are added, or the time before this write would count as
            // time spent sending them. Only the n bytes the terminal took are added.
            driver->advance();
            driver->held += double(n);
        }
    }
    return n;
}

extern "C" int close(int fd)
{
    static auto *const next = real<int(int)>("close");
    if (Driver *const driver = driverOf(fd)) {
        const std::lock_guard guard(driver->mutex);
        driver->advance();
        driver->heldAtClose += driver->heldBytes();
        driver->held = 0;
    }
    return next(fd);
}

FakeTtyDriver::FakeTtyDriver(const QString &path, Model model)
{
    struct stat status = {};
    auto *driver = new Driver;
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        driver->device = status.st_rdev;
    driver->model = model;
    // Installed last, so a wrapper never sees a driver without its device and model.
    installed.store(driver);
}

FakeTtyDriver::~FakeTtyDriver()
{
    delete installed.exchange(nullptr);
}

qint64 FakeTtyDriver::garbled() const
{
    Driver *const driver = installed.load();
    const std::lock_guard guard(driver->mutex);
    return driver->garbled;
}

qint64 FakeTtyDriver::heldAtClose() const
{
    Driver *const driver = installed.load();
    const std::lock_guard guard(driver->mutex);
    return driver->heldAtClose;
}

qint64 FakeTtyDriver::dropped() const
{
    Driver *const driver = installed.load();
    const std::lock_guard guard(driver->mutex);
    return driver->dropped;
}
