// Who holds a device: lock file names and contents (ASCII, Qt's lock files, the binary form,
// and hostile ones), reading them without following links or waiting, and the processes a
// running child stands in for, found by its lock file or by its open descriptor.

#include "pty/pty_pair.h"
#include "serial/device_holders.h"
#include "support/test_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace DeviceHolders;

// Checks how the DeviceHolders functions name, read and interpret lock files, then how they
// combine these with /proc to tell a running holder from a lock left behind. Qt Test runs each
// _data slot first and then the slot of the same name once per row, so a row carries both input
// and expected result. The first three tests need no process. The last two start sleep(1) as the
// program that has the port, one in a folder tree of its own, the other on a real pseudo-terminal.
class tst_DeviceHolders : public QObject
{
    Q_OBJECT

private slots:
    void lockFileName_data();
    void lockFileName();
    void lockFilePid_data();
    void lockFilePid();
    void readLockFileTakesPlainFilesOnly_data();
    void readLockFileTakesPlainFilesOnly();
    void holders_data();
    void holders();
    void farEndOfAPseudoTerminalHoldsNothing();
};

void tst_DeviceHolders::lockFileName_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("name");
    QTest::newRow("USB adapter") << "/dev/ttyUSB0"
                                 << "LCK..ttyUSB0";
    QTest::newRow("pseudo-terminal") << "/dev/pts/4"
                                     << "LCK..pts_4";
    // Without a /dev/ prefix to drop, the leading slash is turned into an underscore too:
    // /tmp/board gives _tmp_board.
    QTest::newRow("outside /dev") << "/tmp/board"
                                  << "LCK.._tmp_board";
    // Each slash after /dev/ becomes an underscore, so a/../../etc/x gives a_.._.._etc_x. The dots
    // may stay because the result is one path component and cannot lead out of the lock folder.
    QTest::newRow("dots and slashes stay in the name") << "/dev/a/../../etc/x"
                                                       << "LCK..a_.._.._etc_x";
}

void tst_DeviceHolders::lockFileName()
{
    QFETCH(QString, device);
    QFETCH(QString, name);
    // The namespace has to be written out: inside this slot the plain name finds the slot itself,
    // which takes no argument. The same holds for lockFilePid and holders below.
    QCOMPARE(DeviceHolders::lockFileName(device), name);
    // The slash put before the name makes it the whole last component, so a path that merely ends
    // in the same letters does not pass.
    for (const QString &path : lockFilePaths(device))
        QVERIFY2(path.endsWith(QLatin1Char('/') + name), qPrintable(path));
}

void tst_DeviceHolders::lockFilePid_data()
{
    QTest::addColumn<QByteArray>("contents");
    // 0 stands for contents that name no usable process; the rows for malformed or out-of-range
    // input expect it.
    QTest::addColumn<qint64>("pid");
    QTest::newRow("UUCP, padded") << QByteArray("      1234\n") << qint64(1234);
    QTest::newRow("padded with a tab") << QByteArray("\t1234\n") << qint64(1234);
    // Only the first line counts; the program and host names after it are no reason to reject the
    // number.
    QTest::newRow("Qt's lock file") << QByteArray("1234\nquorlin\nbench-pc\n") << qint64(1234);
    QTest::newRow("bare number") << QByteArray("77") << qint64(77);
    QTest::newRow("binary") << binaryPid(4321) << qint64(4321);
    // 3381 is 0x0D35, so on a little-endian machine the four bytes are '5', CR, NUL, NUL. Parsing
    // as text first and stopping at the line end would give 5.
    QTest::newRow("binary that reads as a digit and CR") << binaryPid(3381) << qint64(3381);
    // The little-endian bytes are '1', '2', LF, NUL, which a text parser could take for process
    // 12. The NUL shows that the contents are binary.
    QTest::newRow("binary that reads as digits and LF") << binaryPid(0x0a3231) << qint64(0x0a3231);
    // Four bytes is also the length of the binary form. Read that way on a little-endian machine,
    // these digits would be 0x34333231, or 875770417, so length alone cannot decide.
    QTest::newRow("four digits are ASCII, not binary") << QByteArray("1234") << qint64(1234);
    QTest::newRow("binary zero") << binaryPid(0) << qint64(0);
    QTest::newRow("binary negative") << binaryPid(-5) << qint64(0);
    // 16777215 fits a 32-bit integer but exceeds 4194304, the highest limit Linux allows for
    // process IDs.
    QTest::newRow("binary beyond any process ID") << binaryPid(0x00ffffff) << qint64(0);
    QTest::newRow("zero") << QByteArray("0\n") << qint64(0);
    QTest::newRow("negative") << QByteArray("-5\n") << qint64(0);
    QTest::newRow("beyond any process ID") << QByteArray("99999999\n") << qint64(0);
    // The number no longer fits 32 bits, so a parser that narrows it before the range check could
    // let a wrong value through.
    QTest::newRow("eleven digits") << QByteArray("12345678901\n") << qint64(0);
    // 2 to the power 64, plus 1234.
    QTest::newRow("twenty digits that would wrap round to a process ID")
        << QByteArray("18446744073709552850\n") << qint64(0);
    // Digits must run up to the end of the line; taking the leading 12 would blame an unrelated
    // process.
    QTest::newRow("digits then text") << QByteArray("12abc\n") << qint64(0);
    QTest::newRow("text") << QByteArray("minicom\n") << qint64(0);
    QTest::newRow("empty") << QByteArray() << qint64(0);
}

void tst_DeviceHolders::lockFilePid()
{
    QFETCH(QByteArray, contents);
    QFETCH(qint64, pid);
    QCOMPARE(DeviceHolders::lockFilePid(contents), pid);
}

void tst_DeviceHolders::readLockFileTakesPlainFilesOnly_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("read");
    QTest::newRow("plain file") << "file" << QByteArray("1234\n");
    // The reader stops after 128 bytes, however long the file is: 100000 bytes go in and 128 come
    // back.
    QTest::newRow("long file: its start") << "long" << QByteArray(128, '7');
    QTest::newRow("link to a plain file") << "link" << QByteArray();
    QTest::newRow("pipe") << "fifo" << QByteArray();
    QTest::newRow("folder") << "folder" << QByteArray();
    QTest::newRow("missing") << "missing" << QByteArray();
}

void tst_DeviceHolders::readLockFileTakesPlainFilesOnly()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, read);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString lock = dir.filePath(QStringLiteral("LCK..ttyUSB0"));
    const QString plain = dir.filePath(QStringLiteral("plain"));
    // Written for every row, so that the link has a readable target. A reader that followed the
    // link would return 1234 and fail the row, which a dangling link could not show.
    QVERIFY(writeFile(plain, "1234\n"));
    if (kind == QLatin1String("file"))
        QVERIFY(writeFile(lock, "1234\n"));
    else if (kind == QLatin1String("long"))
        QVERIFY(writeFile(lock, QByteArray(100000, '7')));
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(plain, lock));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(lock));

    // A pipe with no writer would block a reader that waits: this returns at once.
    QCOMPARE(readLockFile(lock), read);
}

void tst_DeviceHolders::holders_data()
{
    QTest::addColumn<QString>("lockFolder"); // below the root; empty: no lock file
    // "ascii", "binary", "qt", "ended", "garbage", "dangling"
    QTest::addColumn<QString>("lockContents");
    QTest::addColumn<bool>("childHoldsDevice");
    QTest::addColumn<bool>("held");
    // Whether the holder found is expected to carry the path of the lock file; false with held set
    // means that it was found by its descriptor.
    QTest::addColumn<bool>("byLock");
    QTest::addColumn<bool>("stale");

    QTest::newRow("lock file naming a running process")
        << "/var/lock"
        << "ascii" << false << true << true << false;
    QTest::newRow("binary lock file in /run/lock") << "/run/lock"
                                                   << "binary" << false << true << true << false;
    QTest::newRow("Qt's lock file in /tmp") << "/tmp"
                                            << "qt" << false << true << true << false;
    QTest::newRow("open descriptor, no lock file")
        << QString() << QString() << true << true << false << false;
    // Both searches meet the same process. It must be listed once, and the entry keeps the lock
    // file's path.
    QTest::newRow("lock file and descriptor: one holder")
        << "/var/lock"
        << "ascii" << true << true << true << false;
    QTest::newRow("lock of a process that has ended") << "/var/lock"
                                                      << "ended" << false << false << false << true;
    QTest::newRow("lock naming nothing") << "/var/lock"
                                         << "garbage" << false << false << false << true;
    QTest::newRow("lock of a process that has ended, in /tmp")
        << "/tmp"
        << "ended" << false << false << false << true;
    // The link has no contents to read, yet its name is taken in the lock folder, so it has to be
    // reported as left behind, with process ID 0.
    QTest::newRow("lock that is a link to nowhere")
        << "/var/lock"
        << "dangling" << false << false << false << true;
    QTest::newRow("nobody") << QString() << QString() << false << false << false << false;
}

void tst_DeviceHolders::holders()
{
    QFETCH(QString, lockFolder);
    QFETCH(QString, lockContents);
    QFETCH(bool, childHoldsDevice);
    QFETCH(bool, held);
    QFETCH(bool, byLock);
    QFETCH(bool, stale);
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    if (sleep.isEmpty())
        QSKIP("no sleep(1) to stand in for a program that holds the device");
    if (!QFileInfo(QStringLiteral("/proc/self/fd")).isDir())
        QSKIP("no /proc to look for descriptors in");

    // The tree: the real /proc, and lock folders of its own.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Process lookups go through the root passed in as well, so the tree needs a proc entry that
    // leads to the processes really running.
    QVERIFY(QFile::link(QStringLiteral("/proc"), root.filePath(QStringLiteral("proc"))));
    for (const char *folder : { "/var/lock", "/run/lock", "/tmp" })
        QVERIFY(QDir().mkpath(root.path() + QLatin1String(folder)));
    // The device: a file of this test, which the child holds open when asked to.
    const QString device = root.filePath(QStringLiteral("board"));
    QVERIFY(writeFile(device, {}));

    QProcess ended;
    ended.start(sleep, { QStringLiteral("0") });
    QVERIFY(ended.waitForStarted(10000));
    // Read while QProcess still knows it: once the process has finished, processId() returns 0.
    // Waiting for the end also reaps the process, so its number no longer shows up in /proc.
    const qint64 endedPid = ended.processId();
    QVERIFY(ended.waitForFinished(10000));
    QProcess child;
    // Has to come before start(). The child then has the file open as its standard input for as
    // long as it sleeps.
    if (childHoldsDevice)
        child.setStandardInputFile(device);
    child.start(sleep, { QStringLiteral("60") });
    QVERIFY(child.waitForStarted(10000));
    const qint64 pid = child.processId();
    // A failed check returns from the slot early, and the guard still ends the sleep. Declared
    // after child and root, it runs before either is destroyed.
    const auto stop = qScopeGuard([&] {
        child.kill();
        child.waitForFinished(10000);
    });

    QString lockPath;
    if (!lockFolder.isEmpty()) {
        lockPath
            = root.path() + lockFolder + QLatin1Char('/') + DeviceHolders::lockFileName(device);
        // The UUCP form, used by the "ascii" rows: process 1234 becomes six spaces, 1234 and a
        // line feed. The branches below replace it for the other forms.
        QByteArray contents = QByteArray::number(pid).rightJustified(10, ' ') + '\n';
        if (lockContents == QLatin1String("binary"))
            contents = binaryPid(qint32(pid));
        else if (lockContents == QLatin1String("qt"))
            contents = QByteArray::number(pid) + "\nsleep\nbench-pc\n";
        else if (lockContents == QLatin1String("ended"))
            contents = QByteArray::number(endedPid) + '\n';
        else if (lockContents == QLatin1String("garbage"))
            contents = "\x1b[2J\n";
        if (lockContents == QLatin1String("dangling"))
            QVERIFY(QFile::link(root.filePath(QStringLiteral("nowhere")), lockPath));
        else
            QVERIFY(writeFile(lockPath, contents));
    }

    const QList<Holder> found = DeviceHolders::holders(device, root.path());
    // Must come before the calls of first(): on a wrong count it leaves the slot, so first() is
    // not called on an empty list.
    QCOMPARE(found.size(), held ? 1 : 0);
    if (held) {
        QCOMPARE(found.first().pid, pid);
        QCOMPARE(found.first().name, QStringLiteral("sleep"));
        QCOMPARE(found.first().lockFile, byLock ? lockPath : QString());
    }
    const QList<StaleLock> left = staleLocks(device, root.path());
    QCOMPARE(left.size(), stale ? 1 : 0);
    if (stale) {
        QCOMPARE(left.first().path, lockPath);
        // An ended process is still named by its number; garbage and a dangling link give 0, as no
        // number can be had from them.
        QCOMPARE(left.first().pid, lockContents == QLatin1String("ended") ? endedPid : qint64(0));
    }
}

void tst_DeviceHolders::farEndOfAPseudoTerminalHoldsNothing()
{
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    if (sleep.isEmpty())
        QSKIP("no sleep(1) to stand in for a program that holds the device");
    if (!QFileInfo(QStringLiteral("/proc/self/fdinfo")).isDir())
        QSKIP("no /proc to look for descriptors in");
    // This test plays the simulated board: it holds the master, and the device as well, so
    // that the master reads no error while no program has the device open.
    PtyPair pair;
    QVERIFY2(pair.open(B115200), qPrintable(pair.errorString()));
    // This process has the slave open itself, so a plain search for open descriptors would report
    // it. Having the master as well marks it as the far end.
    QVERIFY(DeviceHolders::holders(pair.slavePath()).isEmpty());

    // A program with the device open holds it against another.
    QProcess child;
    child.setStandardInputFile(pair.slavePath());
    child.start(sleep, { QStringLiteral("60") });
    QVERIFY(child.waitForStarted(10000));
    const auto stop = qScopeGuard([&] {
        child.kill();
        child.waitForFinished(10000);
    });
    const QList<Holder> found = DeviceHolders::holders(pair.slavePath());
    // One holder, the child: it has the slave but not the master, while this process is still left
    // out.
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().pid, child.processId());
}

// No display is needed. The class with Q_OBJECT sits in a .cpp file, so its moc output has to be
// included after it.
QTEST_GUILESS_MAIN(tst_DeviceHolders)
#include "tst_device_holders.moc"
