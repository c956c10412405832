// LD_PRELOAD shim for running a serial terminal on a pseudo-terminal: a pty has no modem
// lines, so the modem-line ioctls (TIOCMGET, TIOCMSET, TIOCMBIS, TIOCMBIC) fail there, and a
// terminal that checks them closes the port again. Where the real call fails, the shim
// answers as a line without modem signals would: the bits set are remembered per
// descriptor, and TIOCMGET reports them. Every other call passes through unchanged.
#include <dlfcn.h>

#include <cerrno>
#include <cstdarg>
#include <mutex>
#include <sys/ioctl.h>
#include <unordered_map>

namespace {

using IoctlFunction = int (*)(int, unsigned long, ...);

IoctlFunction realIoctl()
{
    static const auto function = reinterpret_cast<IoctlFunction>(dlsym(RTLD_NEXT, "ioctl"));
    return function;
}

std::mutex &linesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<int, int> &lines()
{
    static std::unordered_map<int, int> bits;
    return bits;
}

bool isModemRequest(unsigned long request)
{
    return request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
}

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    va_list list;
    va_start(list, request);
    void *argument = va_arg(list, void *);
    va_end(list);

    const IoctlFunction real = realIoctl();
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    const int saved = errno;
    const int result = real(fd, request, argument);
    if (result == 0 || !isModemRequest(request) || (errno != ENOTTY && errno != EINVAL)
        || argument == nullptr)
        return result;

    auto *value = static_cast<int *>(argument);
    const std::lock_guard lock(linesMutex());
    int &bits = lines()[fd];
    switch (request) {
    case TIOCMGET:
        *value = bits;
        break;
    case TIOCMSET:
        bits = *value;
        break;
    case TIOCMBIS:
        bits |= *value;
        break;
    default:
        bits &= ~*value;
        break;
    }
    errno = saved;
    return 0;
}
