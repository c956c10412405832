#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// Who holds a serial device, as far as this user may see: the lock files that programs
// leave for it (UUCP style, LCK..ttyUSB0, as Qt, minicom and others write them) and the
// descriptors of processes in /proc. Every function takes the folder below which /proc and
// the lock folders lie: "/" but for tests with a tree of their own.
namespace DeviceHolders {

// A process that holds the device.
struct Holder
{
    qint64 pid = 0;
    // Its command name (/proc/<pid>/comm) as found, empty when it cannot be read.
    QString name;
    // The lock file that names it; empty when only its descriptor was seen.
    QString lockFile;
};

// A lock file whose process no longer runs, left behind by a program that ended badly.
struct StaleLock
{
    QString path;
    // The process it names, 0 when it names none.
    qint64 pid = 0;
};

// A lock file that this user may not read, so that whether its process runs cannot be seen:
// another user's, written while that user's umask kept files to their owner (077).
struct UnreadableLock
{
    QString path;
    // Its owner's user name, empty when it has none.
    QString owner;
    unsigned ownerId = 0;
};

// The folders for lock files that terminal programs share, in the order Qt's serial port
// module tries them: a lock goes into the first of them this user may write.
inline constexpr std::array<const char *, 5> SharedLockFolders
    = { "/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp" };

// The file name of the device's lock: "LCK.." and the path below /dev with '/' as '_'
// ("LCK..ttyUSB0", "LCK..pts_4"). Never holds a '/'.
QString lockFileName(const QString &device);
// Where lock files of the device may lie, each folder once.
QStringList lockFilePaths(const QString &device, const QString &root = QStringLiteral("/"));

// The process ID a lock file holds: ASCII digits, perhaps padded, perhaps followed by more
// lines, or a binary 4-byte number; 0 when it holds nothing that can be a process ID.
qint64 lockFilePid(const QByteArray &contents);
// The first bytes of a lock file that is a plain file, without following a link or waiting.
QByteArray readLockFile(const QString &path);

// Whether the process runs, and its command name.
bool isRunning(qint64 pid, const QString &root = QStringLiteral("/"));
QString commandName(qint64 pid, const QString &root = QStringLiteral("/"));
// The running process a lock file at path names when it names nothing else, as other terminal
// programs write their locks ("      1234\n", or the old binary form); 0 when the lock also
// names a program, names a process that has ended, or is not there. Qt's lock file finds no
// program's name in such a lock to match the process with, and would take it for stale.
qint64 bareLockHolder(const QString &path, const QString &root = QStringLiteral("/"));

// The processes that hold the device (its path after all links): those a lock file names
// that still run, and those with a descriptor open on it. Each once, in order of PID.
QList<Holder> holders(const QString &device, const QString &root = QStringLiteral("/"));
// The device's lock files whose process is gone. A lock this user may not read is not among
// them: nothing shows that its process is gone.
QList<StaleLock> staleLocks(const QString &device, const QString &root = QStringLiteral("/"));
// The device's lock files that this user may not read.
QList<UnreadableLock> unreadableLocks(
    const QString &device, const QString &root = QStringLiteral("/"));

} // namespace DeviceHolders
