#pragma once

#include "serial/port_names.h"

#include <QList>
#include <QString>

namespace Quorlin {

// What is known about the device of one COM name at the moment it is looked up. Texts that
// come from outside (link targets, sysfs) are as found; displayText() makes them showable.
struct PortInfo
{
    QString comName;
    // The path the name stands for (devicePath()).
    QString device;
    // For an entry of the link folder: where it leads, the end of the chain when that
    // exists, else what the link itself says.
    QString linkTarget;
    bool isLink = false;
    // The device is there now; a legacy serial port (ttyS) only with a UART behind it.
    bool present = false;
    // A link that leads to something that is no serial port (deviceRefusal()).
    DeviceRefusal refusal = DeviceRefusal::None;
    // A USB adapter's own strings, from sysfs.
    QString product;
    QString manufacturer;
    QString serial;
};

// Looks the device of comName up. root is the folder below which /dev (for the default
// table) and /sys are looked at: "/" but for tests with a tree of their own; the link folder
// is always the real one.
PortInfo portInfo(const QString &comName, const QString &root = QStringLiteral("/"));
// All twenty COM names, in order.
QList<PortInfo> portTable(const QString &root = QStringLiteral("/"));

// One line in German for the list's tooltip, e.g.
// "COM5: /dev/ttyUSB0, vorhanden, FT232R USB UART, A50285BI".
QString portSummary(const PortInfo &info);

} // namespace Quorlin
