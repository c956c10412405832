#include "support/line_settings.h"

// The kernel's own termios2 carries the rate as a number; it cannot share a unit with the C
// library's <termios.h>.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

LineSettings readLineSettings(int fd)
{
    LineSettings settings;
    struct termios2 tio = {};
    if (fd < 0 || ::ioctl(fd, TCGETS2, &tio) != 0)
        return settings;
    settings.valid = true;
    settings.baud = int(tio.c_ospeed);
    settings.inputBaud = int(tio.c_ispeed);
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        settings.dataBits = 5;
        break;
    case CS6:
        settings.dataBits = 6;
        break;
    case CS7:
        settings.dataBits = 7;
        break;
    default:
        settings.dataBits = 8;
        break;
    }
    settings.parity = (tio.c_cflag & PARENB) != 0;
    settings.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    settings.hardwareFlow = (tio.c_cflag & CRTSCTS) != 0;
    settings.softwareFlow = (tio.c_iflag & (IXON | IXOFF)) != 0;
    return settings;
}
