#include "serial/device_holders.h"
#include "serial/system_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace DeviceHolders {

using Quorlin::belowRoot;

namespace {

// Linux never hands out a process ID above this (PID_MAX_LIMIT).
constexpr qint64 PidLimit = 4194304;
// A lock file holds a number and a few short lines.
constexpr qint64 LockBytes = 128;

bool allDigits(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() >= u'0' && c.unicode() <= u'9';
    });
}

void addHolder(QList<Holder> &found, const Holder &holder)
{
    for (Holder &known : found) {
        if (known.pid == holder.pid) {
            if (known.lockFile.isEmpty())
                known.lockFile = holder.lockFile;
            return;
        }
    }
    found.append(holder);
}

// The number of a pseudo-terminal's device, /dev/pts/N; -1 for any other device.
int terminalNumber(const QString &device)
{
    const QString prefix = QStringLiteral("/dev/pts/");
    if (!device.startsWith(prefix) || !allDigits(device.sliced(prefix.size())))
        return -1;
    bool ok = false;
    const int number = device.sliced(prefix.size()).toInt(&ok);
    return ok ? number : -1;
}

// Whether descriptor fd of the process whose /proc folder is processDir, linked to target,
// is the master of pseudo-terminal number.
bool isMasterOf(const QByteArray &processDir, const char *fd, QByteArrayView target, int number)
{
    if (target != "/dev/ptmx" && target != "/dev/pts/ptmx")
        return false;
    QFile info(QFile::decodeName(processDir + "/fdinfo/" + fd));
    if (!info.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : info.read(4096).split('\n')) {
        if (line.startsWith("tty-index:"))
            return line.sliced(10).trimmed() == QByteArray::number(number);
    }
    return false;
}

// The processes with a descriptor open on the device; those of other users stay unseen. A
// process that holds a pseudo-terminal's master as well is the device's far end (a simulated
// board), which holds it for the program's sake, not against it.
void scanDescriptors(const QString &device, const QString &root, QList<Holder> &found)
{
#ifdef Q_OS_LINUX
    const QByteArray wanted = QFile::encodeName(device);
    const int terminal = terminalNumber(device);
    const QString proc = belowRoot(root, QStringLiteral("/proc"));
    const QStringList pids = QDir(proc).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString &pidText : pids) {
        if (!allDigits(pidText))
            continue;
        const QByteArray processDir = QFile::encodeName(proc + QLatin1Char('/') + pidText);
        const QByteArray fdDir = processDir + "/fd";
        DIR *dir = ::opendir(fdDir.constData());
        if (!dir)
            continue;
        bool holds = false;
        bool farEnd = false;
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;
            char target[4096];
            const QByteArray link = fdDir + '/' + entry->d_name;
            const ssize_t length = ::readlink(link.constData(), target, sizeof target);
            if (length <= 0 || length >= ssize_t(sizeof target))
                continue;
            const QByteArrayView linked(target, length);
            if (linked == wanted)
                holds = true;
            else if (terminal >= 0 && isMasterOf(processDir, entry->d_name, linked, terminal))
                farEnd = true;
            if (holds && (terminal < 0 || farEnd))
                break;
        }
        ::closedir(dir);
        if (holds && !farEnd) {
            const qint64 pid = pidText.toLongLong();
            addHolder(found, { pid, commandName(pid, root), {} });
        }
    }
#else
    Q_UNUSED(device);
    Q_UNUSED(root);
    Q_UNUSED(found);
#endif
}

// Whether opening the lock file as readLockFile() does is refused to this user.
bool refusesReading(const QString &path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(
        QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == EACCES;
#else
    Q_UNUSED(path);
    return false;
#endif
}

} // namespace

QString lockFileName(const QString &device)
{
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QLatin1String("LCK..") + name;
}

QStringList lockFilePaths(const QString &device, const QString &root)
{
    // The shared folders, and the others of the UUCP tradition.
    static const char *const moreFolders[] = { "/var/tmp", "/var/lock/lockdev", "/run/lock" };
    QStringList candidates;
    for (const char *folder : SharedLockFolders)
        candidates.append(belowRoot(root, QLatin1String(folder)));
    for (const char *folder : moreFolders)
        candidates.append(belowRoot(root, QLatin1String(folder)));
    candidates.append(belowRoot(root, QDir::tempPath()));
    QStringList paths;
    QSet<QString> seen;
    const QString name = lockFileName(device);
    for (const QString &folder : std::as_const(candidates)) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical))
            continue;
        seen.insert(canonical);
        paths.append(folder + QLatin1Char('/') + name);
    }
    return paths;
}

qint64 lockFilePid(const QByteArray &contents)
{
    // The binary form of old UUCP locks: the process ID as the machine's own int. Any process ID
    // leaves its top byte zero, and a text lock holds no NUL, so a NUL tells the two apart even
    // when the low bytes read as a digit and a line end (3381 is "5\r\0\0").
    if (contents.size() == 4 && contents.contains('\0')) {
        qint32 binary = 0;
        std::memcpy(&binary, contents.constData(), sizeof binary);
        return binary > 0 && binary <= PidLimit ? binary : 0;
    }
    qsizetype i = 0;
    while (i < contents.size() && (contents[i] == ' ' || contents[i] == '\t'))
        ++i;
    const qsizetype digitsStart = i;
    qint64 pid = 0;
    while (i < contents.size() && contents[i] >= '0' && contents[i] <= '9' && i - digitsStart < 10)
        pid = pid * 10 + (contents[i++] - '0');
    const bool ends = i == contents.size() || contents[i] == '\n' || contents[i] == ' '
        || contents[i] == '\r' || contents[i] == '\t';
    if (i > digitsStart && ends)
        return pid > 0 && pid <= PidLimit ? pid : 0;
    return 0;
}

QByteArray readLockFile(const QString &path)
{
#ifdef Q_OS_UNIX
    // Not through a link, and never from a pipe or a device that would make us wait.
    const int fd = ::open(
        QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray contents;
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char buffer[LockBytes];
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length > 0)
            contents = QByteArray(buffer, length);
    }
    ::close(fd);
    return contents;
#else
    Q_UNUSED(path);
    return {};
#endif
}

bool isRunning(qint64 pid, const QString &root)
{
    return pid > 0 && QFileInfo(belowRoot(root, QStringLiteral("/proc/%1").arg(pid))).isDir();
}

QString commandName(qint64 pid, const QString &root)
{
    QFile comm(belowRoot(root, QStringLiteral("/proc/%1/comm").arg(pid)));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(comm.read(64)).trimmed();
}

qint64 bareLockHolder(const QString &path, const QString &root)
{
    const QByteArray contents = readLockFile(path);
    const QByteArray text = contents.trimmed();
    const bool binary = contents.size() == 4 && contents.contains('\0');
    const bool numberAlone = !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!binary && !numberAlone)
        return 0;
    const qint64 pid = lockFilePid(contents);
    return isRunning(pid, root) ? pid : 0;
}

QList<Holder> holders(const QString &device, const QString &root)
{
    QList<Holder> found;
    for (const QString &path : lockFilePaths(device, root)) {
        const qint64 pid = lockFilePid(readLockFile(path));
        if (isRunning(pid, root))
            addHolder(found, { pid, commandName(pid, root), path });
    }
    scanDescriptors(device, root, found);
    std::sort(
        found.begin(), found.end(), [](const Holder &a, const Holder &b) { return a.pid < b.pid; });
    return found;
}

QList<StaleLock> staleLocks(const QString &device, const QString &root)
{
    QList<StaleLock> stale;
    for (const QString &path : lockFilePaths(device, root)) {
        const QFileInfo info(path);
        if ((!info.exists() && !info.isSymLink()) || refusesReading(path))
            continue;
        const qint64 pid = lockFilePid(readLockFile(path));
        if (!isRunning(pid, root))
            stale.append({ path, pid });
    }
    return stale;
}

QList<UnreadableLock> unreadableLocks(const QString &device, const QString &root)
{
    QList<UnreadableLock> unreadable;
    for (const QString &path : lockFilePaths(device, root)) {
        if (!refusesReading(path))
            continue;
        const QFileInfo info(path);
        unreadable.append({ path, info.owner(), unsigned(info.ownerId()) });
    }
    return unreadable;
}

} // namespace DeviceHolders
