// A device node that refuses the user: what the advice says for each relation between the
// user's groups and the node's (from made-up nodes and users), and the real check on a node
// of this test's own.

#include "serial/node_access.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace NodeAccess;

// Checks the German advice for a user whom a device node refuses, and the functions that gather
// the facts for it. The advice rows are pure data: a node's mode and group plus two lists of the
// user's groups go in, and the joined lines are searched for fragments. The real-node rows set the
// mode of a temporary file and pass what node() and currentUser() return to the same advice
// function.
class tst_NodeAccess : public QObject
{
    Q_OBJECT

private slots:
    void advice_data();
    void advice();
    void realNode_data();
    void realNode();
};

void tst_NodeAccess::advice_data()
{
    QTest::addColumn<unsigned>("mode");
    QTest::addColumn<unsigned>("groupId");
    QTest::addColumn<QString>("group");
    // The groups in force for the running session; the next column has those the user is entered
    // in. They differ between joining a group and logging in again.
    QTest::addColumn<QList<unsigned>>("active");
    QTest::addColumn<QList<unsigned>>("listed");
    // Text the advice holds; and whether it tells to join the group with sudo adduser.
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<bool>("join");

    // The braces make a list that holds the one value 1000, not a list of 1000 elements.
    const QList<unsigned> plain { 1000 };
    const QList<unsigned> withDialout { 1000, 20 };
    QTest::newRow("not in the owning group")
        << 0660u << 20u << "dialout" << plain << plain
        << QStringList { "/dev/ttyUSB0 gehört der Gruppe „dialout“, und Sie sind nicht darin.",
               "Aufnehmen mit: sudo adduser $USER dialout – danach einmal ab- und wieder "
               "anmelden." }
        << true;
    // The command must take the group's name from the node, as serial ports do not belong to
    // dialout on every system.
    QTest::newRow("the group is uucp")
        << 0660u << 14u << "uucp" << plain << plain
        << QStringList { "Gruppe „uucp“", "sudo adduser $USER uucp" } << true;
    // Group 20 is listed but not active, so another adduser would change nothing; a new login is
    // what is missing.
    QTest::newRow("joined, but not logged in again")
        << 0660u << 20u << "dialout" << plain << withDialout
        << QStringList { "schon in die Gruppe „dialout“ aufgenommen", "ab- und wieder anmelden" }
        << false;
    // 0640 gives the group read access only, and a serial port is opened for writing too.
    // Membership does not help here.
    QTest::newRow("a member, but the group may not write")
        << 0640u << 20u << "dialout" << withDialout << withDialout
        << QStringList { "Rechte 0640", "Systemverwalter" } << false;
    QTest::newRow("a member, refused all the same")
        << 0660u << 20u << "dialout" << withDialout << withDialout
        << QStringList { "obwohl Sie in der Gruppe „dialout“ sind" } << false;
    // The user is not in group 20, but the group has no rights under 0600, so joining it must not
    // be suggested.
    QTest::newRow("only the owner may open it")
        << 0600u << 20u << "dialout" << plain << plain
        << QStringList { "darf nur sein Besitzer öffnen (Rechte 0600" } << false;
    // Same mode and same non-member as in the first row; group 0 alone turns the advice from
    // joining to asking the administrator.
    QTest::newRow("owned by the root group")
        << 0660u << 0u << "root" << plain << plain << QStringList { "Systemverwalter" } << false;
    // Pasted into a shell, this name would end the command at the semicolon and run reboot. It may
    // appear in the sentence but not in a command.
    QTest::newRow("group name unfit for a command line")
        << 0660u << 20u << "dial out;reboot" << plain << plain
        << QStringList { "Gruppe „dial out;reboot“", "vom Systemverwalter in diese Gruppe" }
        << false;
    QTest::newRow("group without a name")
        << 0660u << 4242u << QString() << plain << plain << QStringList { "Gruppe 4242" } << false;
}

void tst_NodeAccess::advice()
{
    QFETCH(unsigned, mode);
    QFETCH(unsigned, groupId);
    QFETCH(QString, group);
    QFETCH(QList<unsigned>, active);
    QFETCH(QList<unsigned>, listed);
    QFETCH(QStringList, says);
    QFETCH(bool, join);

    const QString text = NodeAccess::advice(
        { QStringLiteral("/dev/ttyUSB0"), mode, groupId, group }, { active, listed })
                             .join(QLatin1Char('\n'));

    for (const QString &part : says)
        QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" not in:\n") + text));
    QCOMPARE(text.contains(QLatin1String("sudo adduser")), join);
    // Stricter than the line before for rows without joining: no other sudo command may be offered
    // either.
    QCOMPARE(text.contains(QLatin1String("sudo")), join);
}

void tst_NodeAccess::realNode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("refused");
    QTest::newRow("mode 000") << 0 << true;
    QTest::newRow("mode 600") << 0600 << false;
}

void tst_NodeAccess::realNode()
{
    QFETCH(int, mode);
    QFETCH(bool, refused);
    // Root passes the permission check even at mode 000, so the expected refusal would not happen.
    if (refused && ::geteuid() == 0)
        QSKIP("root may open a node of any mode; the refusal needs an ordinary user");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("node"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QFile::Permissions permissions;
    // Only the owner's read and write bits are carried over. A row with other bits would fail the
    // mode comparison below.
    if (mode & 0400)
        permissions |= QFile::ReadOwner;
    if (mode & 0200)
        permissions |= QFile::WriteOwner;
    QVERIFY(QFile::setPermissions(path, permissions));

    QCOMPARE(refusesUser(path), refused);
    // Works at mode 000 too, since reading a file's attributes needs access to its folder, not to
    // the file.
    const std::optional<Node> found = node(path);
    QVERIFY(found);
    QCOMPARE(found->mode, unsigned(mode));
    // A new file gets its creator's effective group, unless its folder has the setgid bit.
    QCOMPARE(found->groupId, unsigned(::getegid()));
    // The node's group is this user's own, and the group may not use it: no joining helps.
    const QString text = NodeAccess::advice(*found, currentUser()).join(QLatin1Char('\n'));
    QVERIFY2(!text.contains(QLatin1String("adduser")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("Systemverwalter")), qPrintable(text));
    // A missing node is no refusal: the open fails, but not for lack of rights.
    QVERIFY(!refusesUser(dir.filePath(QStringLiteral("missing"))));
}

QTEST_GUILESS_MAIN(tst_NodeAccess)
#include "tst_node_access.moc"
