// What the failure box says under its text, over a tree of /dev and lock folders of the
// test's own (with the real /proc): a device that is absent or gone, a text that is no port
// name, a device held by a running child (by its lock file or its descriptor) or by a lock
// that was left behind, a node that refuses the user, no serial port, and a plain success.

#include "serial/open_diagnosis.h"
#include "serial/tty_device.h"
#include "support/pty_fixture.h"
#include "support/require_pty.h"
#include "support/session_terminal.h"
#include "support/test_files.h"

#include "serial/device_holders.h"
#include "serial/port_names.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

// A pseudo-terminal whose slave nobody holds open: the master is all this test keeps, and
// no child of it gets (a process with the master is the far end, no holder).
class FreeTerminal
{
public:
    FreeTerminal()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0
            && ::ptsname_r(m_master, name, sizeof name) == 0)
            m_slave = QString::fromLocal8Bit(name);
    }
    ~FreeTerminal()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    QString slave() const { return m_slave; }

private:
    int m_master = -1;
    QString m_slave;
};

} // namespace

class tst_OpenDiagnosis : public QObject
{
    Q_OBJECT

private slots:
    void openFailure_data();
    void openFailure();
    void refusedNode();
    void loss_data();
    void loss();
};

void tst_OpenDiagnosis::openFailure_data()
{
    QTest::addColumn<QString>("typed");
    // What COMn is made to be: "absent" (the default table, nothing in the tree), "gone" (a
    // link to a terminal that is not there), "free", "lock", "descriptor", "stale" (a link to
    // a free terminal, held as said), "garbled" (a lock of no process ID on a free terminal),
    // "unreadable" (the lock of a running process, which this user may not read), "barred" (a
    // link to a node in a folder this user may not enter),
    // "link:/dev/x" (a link to /dev/x), "none" (no port name), "no uart" (the default table's
    // ttyS1 there, without a UART behind it).
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("reason");
    // $LINK is the link, $DEV the terminal, $LOCK its lock file, $PID the child, $ROOT the tree.
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<QStringList>("saysNot");

    const QString lockText = TtyDevice::LockFailure;
    QTest::newRow("absent adapter")
        << "COM20"
        << "absent"
        << "No such file or directory"
        << QStringList { "COM20 ist /dev/ttyACM7, dieses Gerät gibt es nicht.",
               "Ist der Adapter eingesteckt?", "Vorhanden sind gerade: COM1 (/dev/ttyS0)",
               "Meldung des Systems: No such file or directory" }
        << QStringList { "belegt", "adduser" };
    // A port of the machine itself: there is no adapter to plug in.
    QTest::newRow("absent serial port of the machine")
        << "COM2"
        << "absent"
        << "No such file or directory"
        << QStringList { "COM2 ist /dev/ttyS1, dieses Gerät gibt es nicht.",
               "Vorhanden sind gerade: COM1 (/dev/ttyS0)" }
        << QStringList { "Ist der Adapter eingesteckt?" };
    // As most PCs have their legacy ports: the node is there, the open fails with EIO.
    QTest::newRow("serial port of the machine without a UART")
        << "COM2"
        << "no uart"
        << "Input/output error"
        << QStringList { "COM2 ist /dev/ttyS1, dieses Gerät gibt es nicht.",
               "Vorhanden sind gerade: COM1 (/dev/ttyS0)",
               "Meldung des Systems: Input/output error" }
        << QStringList { "Ist der Adapter eingesteckt?", "COM2 (" };
    QTest::newRow("link to a device that is gone")
        << "COM10"
        << "gone"
        << "No such file or directory"
        << QStringList { "COM10 ist die Verknüpfung $LINK auf /dev/pts/quorlin-gone, dieses Gerät "
                         "gibt es nicht." }
        << QStringList { "Ist der Adapter eingesteckt?" };
    QTest::newRow("no port name") << "COM21"
                                  << "none"
                                  << "„“ ist kein Portname (COM1 bis COM20)"
                                  << QStringList { "„COM21“ ist kein Portname (COM1 bis COM20)." }
                                  << QStringList { "Meldung", "\"\"" };
    QTest::newRow("nothing typed") << ""
                                   << "none"
                                   << "„“ ist kein Portname (COM1 bis COM20)"
                                   << QStringList { "Es ist kein Port gewählt (COM1 bis COM20)." }
                                   << QStringList { "Meldung" };
    QTest::newRow("typed text with a line break")
        << "COM1\n<b>x</b>"
        << "none" << QString()
        << QStringList { QStringLiteral("„COM1\uFFFD<b>x</b>“ ist kein Portname") }
        << QStringList { "\n" };
    QTest::newRow("held: lock file of a running program")
        << "COM3"
        << "lock" << lockText
        << QStringList { "COM3 ist die Verknüpfung $LINK auf $DEV.",
               "$DEV ist schon belegt, von „sleep“ (PID $PID).",
               "Erst wenn der Port dort geschlossen" }
        << QStringList { "Permission", "adduser", "Meldung", "nicht für sich sperren" };
    QTest::newRow("held: descriptor of a running program")
        << "COM3"
        << "descriptor"
        << "Device or resource busy"
        << QStringList { "$DEV ist schon belegt, von „sleep“ (PID $PID).",
               "Meldung des Systems: Device or resource busy" }
        << QStringList { "adduser" };
    QTest::newRow("lock left behind") << "COM3"
                                      << "stale" << lockText
                                      << QStringList { "Die Sperrdatei $LOCK nennt PID",
                                             "die nicht mehr läuft", "Löschen mit: sudo rm $LOCK" }
                                      << QStringList { "belegt", "Permission" };
    QTest::newRow("lock left behind without a process ID")
        << "COM3"
        << "garbled" << lockText
        << QStringList { "Die Sperrdatei $LOCK nennt kein laufendes Programm.",
               "Löschen mit: sudo rm $LOCK" }
        << QStringList { "PID", "belegt" };
    // As another user's lock is, written under a umask of 077: its process may well run.
    QTest::newRow("lock this user may not read")
        << "COM3"
        << "unreadable" << lockText
        << QStringList { "Die Sperrdatei $LOCK gehört dem Benutzer",
               "ist für Sie nicht lesbar: ob das Programm, das sie angelegt hat, noch läuft, ist "
               "nicht zu sehen.",
               "Läuft es nicht mehr, dann löschen mit: sudo rm $LOCK" }
        << QStringList { "nennt kein laufendes Programm", "nennt PID", "belegt",
               "nicht für sich sperren" };
    QTest::newRow("lock taken, nobody seen")
        << "COM3"
        << "free" << lockText << QStringList { "Quorlin konnte $DEV nicht für sich sperren" }
        << QStringList { "Permission", "belegt" };
    // Whether the node is there cannot be seen; it is not called absent.
    QTest::newRow("a node in a folder this user may not enter")
        << "COM3"
        << "barred"
        << "Permission denied"
        << QStringList { "COM3 ist die Verknüpfung $LINK auf $ROOT/private/ttyUSB0.",
               "Der Weg dorthin führt durch den Ordner $ROOT/private, den Sie nicht betreten "
               "dürfen",
               "Meldung des Systems: Permission denied" }
        << QStringList { "gibt es nicht", "Vorhanden sind", "adduser", "auf $LINK" };
    QTest::newRow("pseudo-terminal master")
        << "COM3"
        << "link:/dev/ptmx"
        << "COM3 führt zu /dev/ptmx, das ist keine serielle Schnittstelle"
        << QStringList { "COM3 ist die Verknüpfung $LINK auf /dev/ptmx.",
               "/dev/ptmx ist kein serieller Port" }
        << QStringList { "Meldung", "führt zu" };
    // Every program has it open; none of them is what stands in the way.
    QTest::newRow("a device that is no terminal")
        << "COM3"
        << "link:/dev/null"
        << "COM3 führt zu /dev/null, das ist keine serielle Schnittstelle"
        << QStringList { "COM3 ist die Verknüpfung $LINK auf /dev/null.",
               "/dev/null ist kein Terminal und damit kein serieller Port." }
        << QStringList { "belegt", "Meldung", "führt zu" };
    // A link a board could not remove, whose pseudo-terminal went to a terminal window since.
    QTest::newRow("a session's terminal")
        << "COM3"
        << "session"
        << "COM3 führt zu einem Terminal, das ist keine serielle Schnittstelle"
        << QStringList { "COM3 ist die Verknüpfung $LINK auf $DEV.",
               "$DEV ist das Terminal einer laufenden Sitzung (eines Terminalfensters oder einer "
               "Anmeldung), kein serieller Port. Quorlin öffnet es nicht." }
        << QStringList { "belegt", "Meldung", "führt zu" };
    QTest::newRow("plain success")
        << "COM3"
        << "free" << QString() << QStringList { "COM3 ist die Verknüpfung $LINK auf $DEV." }
        << QStringList { "belegt", "Sperr", "adduser", "Meldung", "gibt es nicht" };
}

void tst_OpenDiagnosis::openFailure()
{
    QFETCH(QString, typed);
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    QFETCH(QStringList, says);
    QFETCH(QStringList, saysNot);
    // The fixture's runtime folder is the link folder; its own COM name is out of the way.
    PtyFixture fixture(19);
    REQUIRE_PTY(fixture);
    FreeTerminal terminal;
    if (terminal.slave().isEmpty())
        QSKIP("no pseudo-terminal to stand for the device");
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    if (sleep.isEmpty())
        QSKIP("no sleep(1) to stand in for a program that holds the device");

    // The tree: the real /proc, empty lock folders, and of the default devices only ttyS0.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QFile::link(QStringLiteral("/proc"), root.filePath(QStringLiteral("proc"))));
    for (const char *folder : { "/var/lock", "/run/lock", "/tmp" })
        QVERIFY(QDir().mkpath(root.path() + QLatin1String(folder)));
    QVERIFY(writeFile(root.path() + QLatin1String("/dev/ttyS0"), {}));

    const int n = Quorlin::comNumber(typed);
    const QString link = n ? PtyFixture::linkPath(n) : QString();
    const auto removeLink = qScopeGuard([&] {
        if (!link.isEmpty())
            QFile::remove(link);
    });
    if (!link.isEmpty())
        QFile::remove(link);
    // The kind of a device is read from the device tree, which a container may lack.
    if (setup == QLatin1String("link:/dev/null")
        && !QFileInfo::exists(QStringLiteral("/sys/dev/char")))
        QSKIP("no /sys/dev/char on this machine");
    // The tree goes at the end, the folder that was closed included.
    const QString folder = root.filePath(QStringLiteral("private"));
    const auto openFolder = qScopeGuard([&] {
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    if (setup == QLatin1String("gone"))
        QVERIFY(QFile::link(QStringLiteral("/dev/pts/quorlin-gone"), link));
    else if (setup == QLatin1String("barred")) {
        if (::geteuid() == 0)
            QSKIP("root enters any folder; the refusal needs an ordinary user");
        QVERIFY(writeFile(folder + QLatin1String("/ttyUSB0"), {}));
        QVERIFY(QFile::link(folder + QLatin1String("/ttyUSB0"), link));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    } else if (setup.startsWith(QLatin1String("link:")))
        QVERIFY(QFile::link(setup.mid(5), link));
    else if (setup == QLatin1String("no uart")) {
        QVERIFY(writeFile(root.path() + QLatin1String("/dev/ttyS1"), {}));
        QVERIFY(writeFile(root.path() + QLatin1String("/sys/class/tty/ttyS1/type"), "0\n"));
    } else if (setup != QLatin1String("absent") && setup != QLatin1String("none"))
        QVERIFY(QFile::link(terminal.slave(), link));

    std::optional<SessionOnTerminal> session;
    if (setup == QLatin1String("session")) {
        session.emplace(terminal.slave());
        QVERIFY(session->started());
    }
    QProcess child;
    if (setup == QLatin1String("descriptor"))
        child.setStandardInputFile(terminal.slave());
    child.start(sleep, { QStringLiteral("60") });
    QVERIFY(child.waitForStarted(10000));
    const auto stop = qScopeGuard([&] {
        child.kill();
        child.waitForFinished(10000);
    });
    const QString lock
        = root.path() + QLatin1String("/var/lock/") + DeviceHolders::lockFileName(terminal.slave());
    if (setup == QLatin1String("lock"))
        QVERIFY(writeFile(lock, QByteArray::number(child.processId()).rightJustified(10) + '\n'));
    if (setup == QLatin1String("garbled"))
        QVERIFY(writeFile(lock, QByteArrayLiteral("minicom\n")));
    if (setup == QLatin1String("unreadable")) {
        if (::geteuid() == 0)
            QSKIP("root reads any lock file; the refusal needs an ordinary user");
        QVERIFY(writeFile(lock, QByteArray::number(child.processId()) + "\nquorlin\n"));
        QVERIFY(QFile::setPermissions(lock, {}));
    }
    if (setup == QLatin1String("stale")) {
        QProcess ended;
        ended.start(sleep, { QStringLiteral("0") });
        QVERIFY(ended.waitForStarted(10000));
        const qint64 endedPid = ended.processId();
        QVERIFY(ended.waitForFinished(10000));
        QVERIFY(writeFile(lock, QByteArray::number(endedPid) + "\nminicom\n"));
    }

    const QString device = Quorlin::devicePath(typed);
    const QString text = OpenDiagnosis::openFailure(typed, device, reason, root.path());

    auto expand = [&](QString part) {
        return part.replace(QLatin1String("$LINK"), link)
            .replace(QLatin1String("$DEV"), terminal.slave())
            .replace(QLatin1String("$LOCK"), lock)
            .replace(QLatin1String("$PID"), QString::number(child.processId()))
            .replace(QLatin1String("$ROOT"), root.path());
    };
    for (const QString &part : says)
        QVERIFY2(text.contains(expand(part)),
            qPrintable(expand(part) + QStringLiteral("\nnot in:\n") + text));
    for (const QString &part : saysNot)
        QVERIFY2(!text.contains(expand(part)),
            qPrintable(expand(part) + QStringLiteral("\nin:\n") + text));
}

void tst_OpenDiagnosis::refusedNode()
{
    if (::geteuid() == 0)
        QSKIP("root may open a node of any mode; the refusal needs an ordinary user (the "
              "advice itself is tested in tst_node_access)");
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString node = root.path() + QLatin1String("/dev/ttyUSB0");
    QVERIFY(writeFile(node, {}));
    QVERIFY(QFile::setPermissions(node, {}));

    const QString text = OpenDiagnosis::openFailure(QStringLiteral("COM5"),
        QStringLiteral("/dev/ttyUSB0"), QStringLiteral("Permission denied"), root.path());

    QVERIFY2(text.startsWith(QLatin1String("COM5 ist /dev/ttyUSB0.\n")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("Rechte 0000")), qPrintable(text));
    QVERIFY2(
        text.contains(QLatin1String("Meldung des Systems: Permission denied")), qPrintable(text));
}

void tst_OpenDiagnosis::loss_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("start");

    // The link and the device named are those of the open: by the time of the report the
    // link may be gone (a simulated board removes it when it ends) or lead elsewhere.
    const QString link = QStringLiteral("/run/user/1000/quorlin/COM4");
    QTest::newRow("through a link")
        << link << QStringLiteral("/dev/pts/7")
        << QStringLiteral("COM4 ist die Verknüpfung %1 auf /dev/pts/7. ").arg(link);
    QTest::newRow("the device itself")
        << QStringLiteral("/dev/ttyS3") << QStringLiteral("/dev/ttyS3")
        << QStringLiteral("COM4 ist /dev/ttyS3. ");
}

void tst_OpenDiagnosis::loss()
{
    QFETCH(QString, entry);
    QFETCH(QString, device);
    QFETCH(QString, start);

    const QString text = OpenDiagnosis::loss(QStringLiteral("COM4"), entry, device);
    QVERIFY2(text.startsWith(start + QStringLiteral("Das Gerät antwortet nicht mehr")),
        qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("„Open“")));
}

QTEST_GUILESS_MAIN(tst_OpenDiagnosis)
#include "tst_open_diagnosis.moc"
