#include "serial/port_names.h"

#include "pty/session_terminal.h"

#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace Quorlin {

namespace {

#ifdef Q_OS_LINUX
// The major number of the terminal devices /dev/tty (minor 0) and /dev/ptmx (minor 2).
constexpr unsigned TtyAuxMajor = 5;
#endif

} // namespace

int comNumber(const QString &name)
{
    if (name.size() < 4 || name.size() > 5 || !name.startsWith(QLatin1String("COM")))
        return 0;
    int n = 0;
    for (qsizetype i = 3; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        n = n * 10 + (c.unicode() - '0');
    }
    if (name.at(3) == QLatin1Char('0') || n > ComPortCount)
        return 0;
    return n;
}

QString linkFolder()
{
#ifdef Q_OS_WIN
    return {};
#else
    // Without the variable Qt makes up a folder under /tmp and warns about it; there are
    // no links to be found then.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return {};
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QString() : runtime + QLatin1String("/quorlin");
#endif
}

QString defaultDevicePath(const QString &comName)
{
    const int n = comNumber(comName);
    if (n == 0)
        return {};
#ifdef Q_OS_WIN
    return comName;
#else
    if (n <= 4)
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    if (n <= 12)
        return QStringLiteral("/dev/ttyUSB%1").arg(n - 5);
    return QStringLiteral("/dev/ttyACM%1").arg(n - 13);
#endif
}

QString devicePath(const QString &comName)
{
    if (comNumber(comName) == 0)
        return {};
    const QString folder = linkFolder();
    if (!folder.isEmpty()) {
        const QString entry = folder + QLatin1Char('/') + comName;
        // A dangling link still names the device: it is absent, and no other device stands
        // in for it.
        const QFileInfo info(entry);
        if (info.exists() || info.isSymLink())
            return entry;
    }
    return defaultDevicePath(comName);
}

QString linkEnd(const QString &path)
{
    const QFileInfo entry(path);
    const QString end = entry.canonicalFilePath();
    if (entry.isSymLink() && end == entry.absoluteFilePath())
        return entry.symLinkTarget();
    return end;
}

DeviceRefusal deviceRefusal(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat node
    {
    };
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &node) != 0)
        return DeviceRefusal::None;
    if (!S_ISCHR(node.st_mode))
        return DeviceRefusal::NoCharacterDevice;
#ifdef Q_OS_LINUX
    if (major(node.st_rdev) == TtyAuxMajor && minor(node.st_rdev) == 0)
        return DeviceRefusal::ControllingTerminal;
    if (major(node.st_rdev) == TtyAuxMajor && minor(node.st_rdev) == 2)
        return DeviceRefusal::PseudoTerminalMaster;
    // Every terminal the device tree knows is of its class "tty".
    const QString subsystem = QFileInfo(QStringLiteral("/sys/dev/char/%1:%2/subsystem")
                                            .arg(major(node.st_rdev))
                                            .arg(minor(node.st_rdev)))
                                  .symLinkTarget();
    if (!subsystem.isEmpty() && QFileInfo(subsystem).fileName() != QLatin1String("tty"))
        return DeviceRefusal::NoTerminal;
    if (isSessionTerminal(node.st_rdev))
        return DeviceRefusal::SessionTerminal;
#endif
#else
    Q_UNUSED(path);
#endif
    return DeviceRefusal::None;
}

} // namespace Quorlin
