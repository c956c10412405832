#pragma once

#include <QString>

// What the window says under its two error boxes, in German: which device was tried and, as
// far as can be found out, why it could not be opened or was lost, and what helps.
namespace OpenDiagnosis {

// Under "Port konnte nicht geöffnet werden". typed is the COM name or the text typed into
// the list, device the path it stands for (devicePath(), empty for no port name), reason
// what the open reported (errorString()). root is the folder below which /proc, /dev (for
// the default table) and the lock folders are looked at: "/" but for tests.
QString openFailure(const QString &typed, const QString &device, const QString &reason,
    const QString &root = QStringLiteral("/"));

// Under "Verbindung zu COMn verloren": the device that went away and what to do. entry is
// what the name led to when the port opened (a link, or the device itself), device the
// device opened through it; either may be gone by now.
QString loss(const QString &comName, const QString &entry, const QString &device);

} // namespace OpenDiagnosis
