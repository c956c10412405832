/*
 * Builds the German text that says why a COM port could not be opened or why its connection was
 * lost. The open case is worked out afresh from the system's present state: the typed name is
 * checked first, then where it leads, whether a barred folder hides it, whether it is there,
 * whether it is refused as no serial port, and finally who holds it and whether the user has
 * access. The first of these that applies picks the branch, so their order decides what the user
 * reads. The helpers return finished sentences, which are collected as lines and joined at the
 * end. The loss text uses only the strings passed in.
 */
#include "serial/open_diagnosis.h"
#include "serial/system_root.h"

#include "serial/tty_device.h"

#include "serial/device_holders.h"
#include "serial/display_text.h"
#include "serial/node_access.h"
#include "serial/port_info.h"
#include "serial/port_names.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace OpenDiagnosis {

using Quorlin::belowRoot;
using Quorlin::DeviceRefusal;
using Quorlin::displayText;

namespace {

// The port's words when another program holds the device's lock: the box says who, in
// German, instead.
const QString &LockFailure = TtyDevice::LockFailure;
// Limit handed to displayText() for paths and also for the system's message at the end of
// openFailure().
constexpr int PathChars = 200;

QString shown(const QString &path)
{
    return displayText(path, PathChars);
}

// A path that may go into a command line to be copied into a shell as it is.
bool fitForCommand(const QString &path)
{
    // The leading slash keeps the path from being read as an option, and a space, quote, dollar
    // sign or wildcard makes it unfit: "/var/lock/LCK..ttyUSB0" matches, "/var/lock/my lock" does
    // not.
    static const QRegularExpression plain(QStringLiteral("^/[A-Za-z0-9._/+-]+$"));
    return plain.match(path).hasMatch();
}

// Gives an empty text only for None, which openFailure() rules out before calling. The switch has
// no default, so a compiler that checks enum switches can point out a refusal added later without
// its sentence.
QString refusalText(DeviceRefusal refusal, const QString &target)
{
    switch (refusal) {
    case DeviceRefusal::PseudoTerminalMaster:
        return QStringLiteral("%1 ist kein serieller Port: es würde ein neues Pseudo-Terminal "
                              "anlegen. Quorlin öffnet es nicht.")
            .arg(shown(target));
    case DeviceRefusal::ControllingTerminal:
        return QStringLiteral("%1 ist das Terminal des Programms selbst, kein serieller Port. "
                              "Quorlin öffnet es nicht.")
            .arg(shown(target));
    case DeviceRefusal::NoTerminal:
        return QStringLiteral("%1 ist kein Terminal und damit kein serieller Port. Quorlin "
                              "öffnet es nicht.")
            .arg(shown(target));
    case DeviceRefusal::SessionTerminal:
        return QStringLiteral("%1 ist das Terminal einer laufenden Sitzung (eines "
                              "Terminalfensters oder einer Anmeldung), kein serieller Port. "
                              "Quorlin öffnet es nicht.")
            .arg(shown(target));
    case DeviceRefusal::NoCharacterDevice:
        return QStringLiteral("%1 ist kein Gerät und damit kein serieller Port. Quorlin öffnet "
                              "es nicht.")
            .arg(shown(target));
    case DeviceRefusal::None:
        break;
    }
    return {};
}

// The COM names whose devices are there now, for a user who picked one that is not.
QString presentPorts(const QString &root)
{
    QStringList present;
    for (const Quorlin::PortInfo &info : Quorlin::portTable(root)) {
        // A link is listed by where it leads, not by its entry in the link folder. Both values go
        // into one arg() call, so a "%1" inside a link's target is not taken for a placeholder.
        if (info.present && info.refusal == DeviceRefusal::None)
            present.append(QStringLiteral("%1 (%2)").arg(
                info.comName, shown(info.isLink ? info.linkTarget : info.device)));
    }
    if (present.isEmpty())
        return QStringLiteral("Gerade ist keiner der Ports COM1 bis COM20 vorhanden.");
    return QStringLiteral("Vorhanden sind gerade: %1.").arg(present.join(QLatin1String(", ")));
}

QString holderText(const DeviceHolders::Holder &holder)
{
    // Without a name the PID alone still lets the user find the process.
    if (holder.name.isEmpty())
        return QStringLiteral("PID %1").arg(holder.pid);
    return QStringLiteral("„%1“ (PID %2)").arg(displayText(holder.name, 32)).arg(holder.pid);
}

// Who holds the device, or the lock a program left behind; empty when neither is seen.
QStringList inUse(const QString &device, const QString &root)
{
    QStringList lines;
    const QList<DeviceHolders::Holder> holders = DeviceHolders::holders(device, root);
    if (!holders.isEmpty()) {
        QStringList names;
        for (const DeviceHolders::Holder &holder : holders)
            names.append(holderText(holder));
        lines.append(QStringLiteral("%1 ist schon belegt, von %2.")
                         .arg(shown(device), names.join(QLatin1String(", "))));
        lines.append(QStringLiteral("Erst wenn der Port dort geschlossen oder das Programm "
                                    "beendet ist, lässt er sich hier öffnen."));
        // Lock files are looked at only when no holder was found. Going on from here could put
        // advice to delete a lock beside the name of the program that is using the port.
        return lines;
    }
    // Another user's lock that only its owner may read: its process may run or not.
    for (const DeviceHolders::UnreadableLock &lock : DeviceHolders::unreadableLocks(device, root)) {
        // An owner without a known name is given by the numeric id instead.
        const QString owner = lock.owner.isEmpty()
            ? QStringLiteral("der Benutzerkennung %1").arg(lock.ownerId)
            : QStringLiteral("dem Benutzer „%1“").arg(displayText(lock.owner, 32));
        QString line = QStringLiteral("Die Sperrdatei %1 gehört %2 und ist für Sie nicht lesbar: "
                                      "ob das Programm, das sie angelegt hat, noch läuft, ist "
                                      "nicht zu sehen. Solange es läuft, lässt sich der Port hier "
                                      "nicht öffnen.")
                           .arg(shown(lock.path), owner);
        // The command gets the raw path, since the form made for display need not name the same
        // file. A path unfit for a shell leaves the sentence without a command.
        if (fitForCommand(lock.path))
            line += QStringLiteral(" Läuft es nicht mehr, dann löschen mit: sudo rm %1")
                        .arg(lock.path);
        lines.append(line);
    }
    for (const DeviceHolders::StaleLock &lock : DeviceHolders::staleLocks(device, root)) {
        QString line = lock.pid > 0
            ? QStringLiteral("Die Sperrdatei %1 nennt PID %2, die nicht mehr läuft: ein "
                             "Programm hat sie liegen lassen.")
                  .arg(shown(lock.path))
                  .arg(lock.pid)
            : QStringLiteral("Die Sperrdatei %1 nennt kein laufendes Programm.")
                  .arg(shown(lock.path));
        if (fitForCommand(lock.path))
            line += QStringLiteral(" Löschen mit: sudo rm %1").arg(lock.path);
        lines.append(line);
    }
    return lines;
}

} // namespace

QString openFailure(
    const QString &typed, const QString &device, const QString &reason, const QString &root)
{
    // Text such as "COM21", "COM05" or "com5" gives 0 from comNumber() and ends here, so
    // everything below can rely on a name from COM1 to COM20.
    if (device.isEmpty() || Quorlin::comNumber(typed) == 0) {
        if (typed.isEmpty())
            return QStringLiteral("Es ist kein Port gewählt (COM1 bis COM20).");
        return QStringLiteral("„%1“ ist kein Portname (COM1 bis COM20).")
            .arg(displayText(typed, 40));
    }
    const QString name = typed;
    const QFileInfo entry(device);
    const QString target = Quorlin::linkEnd(device);
    // devicePath() gives either the entry in the link folder or the default path, so any
    // difference means the entry. That entry may itself be a device node, hence the separate
    // isSymLink() test below.
    const bool linked = device != Quorlin::defaultDevicePath(name);
    QStringList lines;
    QString what = linked ? QStringLiteral("%1 ist die Verknüpfung %2").arg(name, shown(device))
                          : QStringLiteral("%1 ist %2").arg(name, shown(device));
    // A dangling link has no end to show, so the target written in the link is named instead.
    if (linked && entry.isSymLink())
        what += QStringLiteral(" auf %1").arg(
            shown(target.isEmpty() ? entry.symLinkTarget() : target));
    // What the default table names is looked at below the root; a link leads where it leads.
    const QString node = linked ? target : belowRoot(root, device);
    // A legacy serial port's node is there whether or not a UART answers behind it.
    const bool present = !node.isEmpty() && Quorlin::portInfo(name, root).present;
    // Only a link can lead to something that is no serial port; the default table names nothing
    // but ttyS, ttyUSB and ttyACM devices.
    const DeviceRefusal refusal = linked ? Quorlin::deviceRefusal(node) : DeviceRefusal::None;
    const QString barred = node.isEmpty() ? QString() : NodeAccess::barredFolder(node);
    // Must come before the test for presence: a device behind a folder the user may not enter also
    // counts as not present, and would be reported as missing.
    if (!barred.isEmpty()) {
        // Whether the device is there cannot be seen from here.
        lines.append(what + QLatin1Char('.'));
        lines.append(QStringLiteral("Der Weg dorthin führt durch den Ordner %1, den Sie nicht "
                                    "betreten dürfen; das kann nur sein Besitzer oder der "
                                    "Systemverwalter ändern.")
                         .arg(shown(barred)));
    } else if (!present) {
        lines.append(what + QStringLiteral(", dieses Gerät gibt es nicht."));
        // Asked only for the default ttyUSB and ttyACM names, COM5 to COM20. COM1 to COM4 are ttyS
        // ports, and a link may lead to something other than an adapter.
        if (!linked && !device.startsWith(QLatin1String("/dev/ttyS")))
            lines.append(QStringLiteral("Ist der Adapter eingesteckt?"));
        lines.append(presentPorts(root));
    } else if (refusal != DeviceRefusal::None) {
        lines.append(what + QLatin1Char('.'));
        lines.append(refusalText(refusal, target));
        // The port's own reason says the same in English.
        return lines.join(QLatin1Char('\n'));
    } else {
        lines.append(what + QLatin1Char('.'));
        const QStringList held = inUse(node, root);
        lines.append(held);
        // Checked even when a holder or lock was found, because closing the other program would
        // not help a user who lacks the rights to the device.
        if (NodeAccess::refusesUser(node)) {
            if (const std::optional<NodeAccess::Node> owner = NodeAccess::node(node))
                lines.append(NodeAccess::advice(*owner, NodeAccess::currentUser()));
        } else if (held.isEmpty() && reason == LockFailure) {
            // TtyDevice::open() gives this one reason when no lock folder is usable, when a lock
            // names another running process, and when taking the lock fails. With nothing found by
            // inUse(), the sentence has to leave both causes open.
            lines.append(QStringLiteral("Quorlin konnte %1 nicht für sich sperren: ein anderes "
                                        "Programm benutzt es, oder die Sperrdatei ließ sich "
                                        "nicht anlegen.")
                             .arg(shown(node)));
        }
    }
    // The lock reason is left out because it is the program's own English text, not a message from
    // the system. Any other reason is added, also after the barred and absent cases.
    if (!reason.isEmpty() && reason != LockFailure)
        lines.append(QStringLiteral("Meldung des Systems: %1").arg(displayText(reason, PathChars)));
    return lines.join(QLatin1Char('\n'));
}

QString loss(const QString &comName, const QString &entry, const QString &device)
{
    // Equal paths mean that no link was involved when the port opened. Nothing is looked up on
    // disk, since the entry and the device may both have vanished.
    const QString what = entry == device ? QStringLiteral("%1 ist %2").arg(comName, shown(device))
                                         : QStringLiteral("%1 ist die Verknüpfung %2 auf %3")
                                               .arg(comName, shown(entry), shown(device));
    return QStringLiteral("%1. Das Gerät antwortet nicht mehr: das Kabel ist gezogen, der "
                          "Adapter ausgesteckt oder das Gegenüber beendet.\nIst es wieder "
                          "da, verbindet „Open“ neu.")
        .arg(what);
}

} // namespace OpenDiagnosis
