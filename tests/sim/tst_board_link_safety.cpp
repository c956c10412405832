/*
 * Runs the board program as a child process beside files, folders and links that are not its own,
 * and checks that it refuses, keeps or leaves them as the case demands. Each test lays out the
 * board's folder through a BoardProcess, starts the program with a COM number, then compares what
 * stands on disk with a text from describe(), which does not follow a link at the path itself. The
 * refusal tests expect exit code 1 and an untouched disk. The others need a running board, and
 * look again after terminate(), since the clean-up at exit is what they test.
 */
#include "support/board_process.h"
#include "support/terminal_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// What stands at a COM name before the board starts, or is put in its link's place while the
// board runs.
enum class Occupant { File, Folder, SameTargetLink, OtherBoard };
// QFETCH and addColumn carry values in a QVariant, so an enum used as a column has to be a
// declared metatype.
Q_DECLARE_METATYPE(Occupant)

// What the runtime's quorlin folder is like before the board starts.
enum class FolderCase { SymbolicLink, GroupWritable, WorldWritable, OtherOwner };
Q_DECLARE_METATYPE(FolderCase)

namespace {

const QByteArray Kept = "kept\n";

// Hidden and System bring in dot files and links whose target is gone, so a leftover of either
// kind shows up in a comparison. Sorting by name keeps the order fixed.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// An existing file is emptied first, and a short write counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What stands at a path, without following a link there: "nothing", "link to TARGET",
// "file: CONTENTS", "folder: NAMES" or "other".
QString describe(const QString &path)
{
    struct stat st = {};
    const QByteArray name = QFile::encodeName(path);
    // lstat() looks at the link itself, so a link whose device is gone still reads "link to ..."
    // and not "nothing". Any failure of the call, not just a missing name, gives "nothing".
    if (::lstat(name.constData(), &st) != 0)
        return QStringLiteral("nothing");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("link to ") + QFile::symLinkTarget(path);
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("folder: ") + entries(path).join(QLatin1Char(','));
    QFile file(path);
    // A regular file that cannot be opened falls through to "other", so it can never pass for an
    // empty one.
    if (S_ISREG(st.st_mode) && file.open(QIODevice::ReadOnly))
        return QStringLiteral("file: ") + QString::fromLatin1(file.readAll());
    return QStringLiteral("other");
}

// The mask keeps the set-id and sticky bits beside the permissions. A path that cannot be examined
// gives -1, which equals no mode.
int modeOf(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

bool makeFolder(const QString &path, int mode)
{
    // The mode is set by a separate chmod() because the umask trims what mkpath() creates: with
    // umask 022 a wanted 0770 would end as 0750, and the group-writable case would test nothing.
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

} // namespace

class tst_BoardLinkSafety : public QObject
{
    Q_OBJECT
private slots:
    void refusedName_data();
    void refusedName();
    void refusedFolder_data();
    void refusedFolder();
    void makesPrivateFolder();
    void fileWithOldTemporaryName();
    void replacedBeforeExit_data();
    void replacedBeforeExit();
};

void tst_BoardLinkSafety::refusedName_data()
{
    QTest::addColumn<Occupant>("occupant");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QByteArray>("said");

    const QByteArray file = "is a regular file, not a link, and is not replaced";
    const QByteArray folder = "is a folder, not a link, and is not replaced";
    QTest::newRow("regular file") << Occupant::File << false << file;
    QTest::newRow("regular file with --force") << Occupant::File << true << file;
    QTest::newRow("folder") << Occupant::Folder << false << folder;
    QTest::newRow("folder with --force") << Occupant::Folder << true << folder;
}

void tst_BoardLinkSafety::refusedName()
{
    QFETCH(Occupant, occupant);
    QFETCH(bool, force);
    QFETCH(QByteArray, said);

    BoardProcess board;
    const QString name = board.linkPath(3);
    // The folder itself is acceptable, so only what stands at the COM name can cause the refusal.
    QVERIFY(makeFolder(board.folderPath(), 0700));
    if (occupant == Occupant::File)
        QVERIFY(writeFile(name, Kept));
    else
        QVERIFY(makeFolder(name, 0755) && writeFile(name + QStringLiteral("/inside"), Kept));
    const QString before = describe(name);

    QStringList arguments = { QStringLiteral("--com"), QStringLiteral("3") };
    if (force)
        arguments << QStringLiteral("--force");
    QVERIFY(!board.start(arguments));
    QCOMPARE(board.process().exitCode(), 1);
    const QByteArray error = board.errorOutput();
    QVERIFY2(error.contains(said), error.constData());
    // --force is offered only where it would help.
    QVERIFY2(!error.contains("--force"), error.constData());

    QCOMPARE(describe(name), before);
    // describe() lists just the names in a folder, so the contents of the file inside need their
    // own check.
    if (occupant == Occupant::Folder)
        QCOMPARE(describe(name + QStringLiteral("/inside")), QStringLiteral("file: kept\n"));
    // No temporary entry may stay behind from the refused start either.
    QCOMPARE(entries(board.folderPath()), QStringList { QStringLiteral("COM3") });
}

void tst_BoardLinkSafety::refusedFolder_data()
{
    QTest::addColumn<FolderCase>("folderCase");
    QTest::addColumn<QByteArray>("said");

    QTest::newRow("symbolic link to a folder holding a COM file")
        << FolderCase::SymbolicLink << QByteArray("is a symbolic link");
    QTest::newRow("group may write")
        << FolderCase::GroupWritable << QByteArray("may be written by others (mode 0770)");
    QTest::newRow("anyone may write")
        << FolderCase::WorldWritable << QByteArray("may be written by others (mode 0702)");
    QTest::newRow("another user's")
        << FolderCase::OtherOwner << QByteArray("belongs to another user (uid 65534)");
}

void tst_BoardLinkSafety::refusedFolder()
{
    QFETCH(FolderCase, folderCase);
    QFETCH(QByteArray, said);

    BoardProcess board;
    const QString folder = board.folderPath();
    const QString elsewhere = board.runtimeDir() + QStringLiteral("/elsewhere");
    // Stays 0700 for the folder of another user, so that ownership is the only thing wrong with
    // it.
    int mode = 0700;
    switch (folderCase) {
    case FolderCase::SymbolicLink:
        // The target is private and the user's own, which leaves the link as the sole ground for
        // refusal.
        QVERIFY(makeFolder(elsewhere, 0700));
        QVERIFY(writeFile(elsewhere + QStringLiteral("/COM3"), Kept));
        QVERIFY(QFile::link(elsewhere, folder));
        break;
    case FolderCase::GroupWritable:
        mode = 0770;
        break;
    case FolderCase::WorldWritable:
        mode = 0702;
        break;
    case FolderCase::OtherOwner:
        if (::geteuid() != 0)
            QSKIP("only root can hand a folder to another user");
        break;
    }
    // Through the symbolic link, makeFolder() would change the mode of the target instead.
    if (folderCase != FolderCase::SymbolicLink)
        QVERIFY(makeFolder(folder, mode));
    if (folderCase == FolderCase::OtherOwner)
        QVERIFY2(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0,
            std::strerror(errno));

    // Even --force does not make it use such a folder.
    QVERIFY(
        !board.start({ QStringLiteral("--com"), QStringLiteral("3"), QStringLiteral("--force") }));
    QCOMPARE(board.process().exitCode(), 1);
    const QByteArray error = board.errorOutput();
    QVERIFY2(error.contains(said), error.constData());

    if (folderCase == FolderCase::SymbolicLink) {
        QCOMPARE(describe(folder), QStringLiteral("link to ") + elsewhere);
        QCOMPARE(describe(elsewhere), QStringLiteral("folder: COM3"));
        QCOMPARE(describe(elsewhere + QStringLiteral("/COM3")), QStringLiteral("file: kept\n"));
    } else {
        // With no names after the colon the folder is empty: no link was made before the refusal.
        QCOMPARE(describe(folder), QStringLiteral("folder: "));
        QCOMPARE(modeOf(folder), mode);
    }
}

void tst_BoardLinkSafety::makesPrivateFolder()
{
    BoardProcess board;
    QVERIFY2(board.start({ QStringLiteral("--com"), QStringLiteral("2") }),
        board.firstLine().constData());
    QCOMPARE(modeOf(board.folderPath()), 0700);
    QVERIFY(board.terminate());
    // The board takes its link away at exit but leaves the folder.
    QCOMPARE(describe(board.folderPath()), QStringLiteral("folder: "));
}

void tst_BoardLinkSafety::fileWithOldTemporaryName()
{
    BoardProcess board;
    QVERIFY(makeFolder(board.folderPath(), 0700));
    // The file is named after the board's own process id, made in the child just before the
    // program starts: the name a private link once had.
    // The child may run on a small stack of its own, so the path is built in this buffer.
    const QByteArray prefix = QFile::encodeName(board.folderPath()) + "/COM4.new.";
    // The zeros leave room for 23 digits and a terminator. The child writes through a pointer into
    // this array, so it must stay alive and unchanged until the start is done.
    QByteArray path = prefix + QByteArray(24, '\0');
    // Runs in the child between fork and exec. The process id survives exec, so getpid() already
    // gives the board's own. Only plain system calls and stack memory are used, as allocating
    // there could hang.
    board.process().setChildProcessModifier([buffer = path.data(), at = prefix.size()] {
        char digits[24];
        int n = 0;
        // Digits come out lowest first: 4071 is stored as 1, 7, 0, 4, and the next loop turns them
        // round behind the prefix.
        for (pid_t pid = ::getpid(); pid > 0 && n < 23; pid /= 10)
            digits[n++] = char('0' + pid % 10);
        for (int i = 0; i < n; ++i)
            buffer[at + i] = digits[n - 1 - i];
        // O_EXCL makes the call fail if the name is already taken, so the file is known to be new.
        const int fd = ::open(buffer, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, "kept\n", 5);
            ::close(fd);
        }
    });
    QVERIFY2(board.start({ QStringLiteral("--com"), QStringLiteral("4") }),
        board.firstLine().constData());
    const QString stale = board.folderPath() + QStringLiteral("/COM4.new.")
        + QString::number(board.process().processId());
    // Also proves that the child made the file: had it failed, this would read "nothing".
    QCOMPARE(describe(stale), QStringLiteral("file: kept\n"));
    QVERIFY(board.terminate());
    QCOMPARE(describe(stale), QStringLiteral("file: kept\n"));
    QCOMPARE(entries(board.folderPath()), QStringList { QFileInfo(stale).fileName() });
}

void tst_BoardLinkSafety::replacedBeforeExit_data()
{
    QTest::addColumn<Occupant>("occupant");

    QTest::newRow("regular file") << Occupant::File;
    QTest::newRow("folder") << Occupant::Folder;
    QTest::newRow("another link to the same device") << Occupant::SameTargetLink;
    QTest::newRow("another board's link") << Occupant::OtherBoard;
}

void tst_BoardLinkSafety::replacedBeforeExit()
{
    QFETCH(Occupant, occupant);

    BoardProcess board;
    QVERIFY2(board.start({ QStringLiteral("--com"), QStringLiteral("5") }),
        board.firstLine().constData());
    const QString link = board.linkPath(5);
    // Read before the swap, since afterwards the name leads elsewhere or is no link at all.
    const QString device = QFile::symLinkTarget(link);
    const QString standIn = board.runtimeDir() + QStringLiteral("/stand-in");
    BoardProcess other;
    other.shareRuntimeWith(board);
    QString expected;
    switch (occupant) {
    case Occupant::File:
        QVERIFY(writeFile(standIn, Kept));
        expected = QStringLiteral("file: kept\n");
        break;
    case Occupant::Folder:
        // rename() cannot put a folder over a link, so the link has to go first.
        QVERIFY(QFile::remove(link));
        QVERIFY(makeFolder(standIn, 0755) && writeFile(standIn + QStringLiteral("/inside"), Kept));
        expected = QStringLiteral("folder: inside");
        break;
    case Occupant::SameTargetLink:
        // Its target text equals that of the board's link, so comparing targets alone could not
        // tell the two apart.
        QVERIFY(QFile::link(device, standIn));
        expected = QStringLiteral("link to ") + device;
        break;
    case Occupant::OtherBoard:
        QVERIFY2(other.start(
                     { QStringLiteral("--com"), QStringLiteral("5"), QStringLiteral("--force") }),
            other.firstLine().constData());
        expected = QStringLiteral("link to ") + QFile::symLinkTarget(link);
        // Were both devices the same, the check after exit could not show whose link stayed.
        QVERIFY(expected != QStringLiteral("link to ") + device);
        break;
    }
    // rename() replaces the link itself, not its target, and in one step, so the name is not
    // missing in between.
    if (occupant != Occupant::OtherBoard)
        QVERIFY(
            ::rename(QFile::encodeName(standIn).constData(), QFile::encodeName(link).constData())
            == 0);

    QVERIFY(board.terminate());
    QCOMPARE(describe(link), expected);
    QCOMPARE(entries(board.folderPath()), QStringList { QStringLiteral("COM5") });
    // Finding its name taken over is no error for the board: it exits without a word.
    QCOMPARE(board.errorOutput(), QByteArray());

    if (occupant == Occupant::OtherBoard) {
        // The link that stayed is the other board's, and it still serves through it.
        const int fd = openRawTerminal(link);
        QVERIFY2(fd >= 0, std::strerror(errno));
        QVERIFY(writeAll(fd, "RD_PORTC\r"));
        QCOMPARE(readUntil(fd, "\r"), QByteArray("RD_PORTC=A5\r"));
        ::close(fd);
        QVERIFY(other.terminate());
        // The link still belongs to the second board, which removes it at its own exit.
        QCOMPARE(describe(link), QStringLiteral("nothing"));
    }
}

QTEST_GUILESS_MAIN(tst_BoardLinkSafety)
#include "tst_board_link_safety.moc"
