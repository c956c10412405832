#include "serial/port_info.h"
#include "serial/system_root.h"

#include "serial/display_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Quorlin {

namespace {

// How far the tty's device folder lies below the USB device that holds the strings: the
// usb-serial port, its interface, the device.
constexpr int UsbLevels = 4;
constexpr qint64 SysfsBytes = 256;

QString readSysfs(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(SysfsBytes)).trimmed();
}

// The name of a device node directly in /dev, which is also its name in /sys/class/tty;
// empty for anything else (a pseudo-terminal, a node elsewhere).
QString ttyName(const QString &node)
{
    const QFileInfo info(node);
    if (info.path() != QLatin1String("/dev"))
        return {};
    const QString name = info.fileName();
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return {};
    return name;
}

// Walks up from the tty's device folder to the first one that holds a USB device's strings,
// never leaving the sysfs device tree.
void readUsbStrings(const QString &sys, const QString &tty, PortInfo &info)
{
    const QString devices = QFileInfo(sys + QLatin1String("/devices")).canonicalFilePath();
    QString dir = QFileInfo(sys + QLatin1String("/class/tty/") + tty + QLatin1String("/device"))
                      .canonicalFilePath();
    for (int level = 0; level < UsbLevels; ++level) {
        if (devices.isEmpty() || !dir.startsWith(devices + QLatin1Char('/')))
            return;
        const QDir folder(dir);
        if (folder.exists(QStringLiteral("product")) || folder.exists(QStringLiteral("serial"))
            || folder.exists(QStringLiteral("manufacturer"))) {
            info.product = readSysfs(folder.filePath(QStringLiteral("product")));
            info.manufacturer = readSysfs(folder.filePath(QStringLiteral("manufacturer")));
            info.serial = readSysfs(folder.filePath(QStringLiteral("serial")));
            return;
        }
        dir = QFileInfo(dir).path();
    }
}

} // namespace

PortInfo portInfo(const QString &comName, const QString &root)
{
    PortInfo info;
    info.comName = comName;
    info.device = devicePath(comName);
    if (info.device.isEmpty())
        return info;
    const QFileInfo entry(info.device);
    QString node;
    if (info.device != defaultDevicePath(comName)) {
        info.isLink = entry.isSymLink();
        node = linkEnd(info.device);
        if (info.isLink)
            info.linkTarget = node.isEmpty() ? entry.symLinkTarget() : node;
        // A device behind a folder this user may not enter cannot be seen to be there.
        info.present = !node.isEmpty() && QFileInfo::exists(node);
        info.refusal = deviceRefusal(info.device);
    } else {
        // The table names serial devices only; what a link leads to is anyone's choice.
        node = info.device;
        info.present = QFileInfo::exists(belowRoot(root, node));
    }
    const QString tty = info.present ? ttyName(node) : QString();
    if (tty.isEmpty())
        return info;
    const QString sys = belowRoot(root, QStringLiteral("/sys"));
    // A legacy serial port's node is there whether or not a UART answers behind it.
    if (tty.startsWith(QLatin1String("ttyS"))
        && readSysfs(sys + QLatin1String("/class/tty/") + tty + QLatin1String("/type"))
            == QLatin1String("0"))
        info.present = false;
    else
        readUsbStrings(sys, tty, info);
    return info;
}

QList<PortInfo> portTable(const QString &root)
{
    QList<PortInfo> table;
    for (int n = 1; n <= ComPortCount; ++n)
        table.append(portInfo(QStringLiteral("COM%1").arg(n), root));
    return table;
}

QString portSummary(const PortInfo &info)
{
    QString line = info.comName + QLatin1String(": ") + displayText(info.device, 200);
    if (info.isLink)
        line += QStringLiteral(" → ") + displayText(info.linkTarget, 200);
    if (!info.present) {
        line += QStringLiteral(", nicht vorhanden");
        return line;
    }
    if (info.refusal != DeviceRefusal::None) {
        line += QStringLiteral(", kein serieller Port");
        return line;
    }
    line += QStringLiteral(", vorhanden");
    const QString adapter = info.product.isEmpty() ? info.manufacturer : info.product;
    if (!adapter.isEmpty())
        line += QLatin1String(", ") + displayText(adapter);
    if (!info.serial.isEmpty())
        line += QLatin1String(", ") + displayText(info.serial);
    return line;
}

} // namespace Quorlin
