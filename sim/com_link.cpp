#include "com_link.h"

#include "pty/session_terminal.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tries at a private name, and at placing the link when the folder changes meanwhile.
constexpr int Attempts = 16;
const char *const FolderName = "quorlin";

QString systemError(const QString &what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

// A name in the folder that nobody can know beforehand, hidden from a plain listing.
QByteArray privateName(const QByteArray &name)
{
    return QByteArray(".") + name + '.'
        + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
}

// Renames a private entry to `to` unless `to` exists. Where the filesystem cannot rename that
// way, a hard link does the same, as it fails on an existing name too.
int renameNoReplace(int folder, const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL || ::linkat(folder, from.constData(), folder, to.constData(), 0) != 0)
        return -1;
    ::unlinkat(folder, from.constData(), 0);
    return 0;
}

// Moves a public entry to a new private name; a plain rename where the filesystem cannot do
// better, as nothing is at a name nobody knew.
int moveAside(int folder, const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return -1;
    return ::renameat(folder, from.constData(), folder, to.constData());
}

QByteArray readLink(int folder, const QByteArray &name)
{
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlinkat(folder, name.constData(), target.data(), size_t(target.size()));
    return n < 0 ? QByteArray() : target.first(n);
}

} // namespace

namespace QuorlinSim {

QString ComLink::pathFor(int com)
{
    // Without the variable Qt makes up a folder under /tmp, where Quorlin never looks: a link
    // there would offer a port that nobody finds.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return {};
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    return runtime + QLatin1Char('/') + QLatin1String(FolderName) + QStringLiteral("/COM")
        + QString::number(com);
}

bool ComLink::make(int com, const QString &device, bool force)
{
    remove();
    m_com = com;
    m_path = pathFor(com);
    if (m_path.isEmpty()) {
        const QString cause = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")
            ? QStringLiteral("XDG_RUNTIME_DIR is not set")
            : QStringLiteral("XDG_RUNTIME_DIR (%1) cannot be used")
                  .arg(qEnvironmentVariable("XDG_RUNTIME_DIR"));
        return fail(QStringLiteral("%1, and Quorlin finds COM links only in "
                                   "$XDG_RUNTIME_DIR/quorlin; set it to a folder of your own with "
                                   "mode 0700, as a desktop login does (/run/user/%2)")
                        .arg(cause)
                        .arg(::geteuid()));
    }
    if (!openFolder(QFileInfo(m_path).path()))
        return false;
    m_name = "COM" + QByteArray::number(com);
    m_target = QFile::encodeName(device);
    struct stat target = {};
    m_targetIsTerminal = ::stat(m_target.constData(), &target) == 0 && S_ISCHR(target.st_mode);
    m_targetNode = m_targetIsTerminal ? target.st_rdev : 0;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const Entry old = inspect(m_name);
        if (const QString refused = refusal(old, m_name, force); !refused.isEmpty())
            return fail(refused);
        QByteArray fresh;
        if (!createPrivateLink(m_target, fresh))
            return false;
        if (old == Entry::Absent) {
            if (renameNoReplace(m_folder, fresh, m_name) == 0) {
                m_made = true;
                return true;
            }
            const int error = errno;
            ::unlinkat(m_folder, fresh.constData(), 0);
            // Something took the name meanwhile: look at it again.
            if (error == EEXIST)
                continue;
            errno = error;
            return fail(systemError(m_path));
        }
        // Ours and the old link change places in one step, so the old one is looked at again
        // once it is out of the way: it goes only if it still is a link that may be replaced.
        if (::renameat2(m_folder, fresh.constData(), m_folder, m_name.constData(), RENAME_EXCHANGE)
            == 0) {
            const QString refused = refusal(inspect(fresh), fresh, force);
            if (!refused.isEmpty()) {
                ::renameat2(
                    m_folder, fresh.constData(), m_folder, m_name.constData(), RENAME_EXCHANGE);
                if (isOurs(fresh))
                    ::unlinkat(m_folder, fresh.constData(), 0);
                return fail(refused);
            }
            ::unlinkat(m_folder, fresh.constData(), 0);
            m_made = true;
            return true;
        }
        const int error = errno;
        // Where the filesystem cannot swap, the look just taken is all there is.
        if (error == EINVAL
            && ::renameat(m_folder, fresh.constData(), m_folder, m_name.constData()) == 0) {
            m_made = true;
            return true;
        }
        ::unlinkat(m_folder, fresh.constData(), 0);
        if (error == ENOENT)
            continue;
        errno = error;
        return fail(systemError(m_path));
    }
    return fail(QStringLiteral("%1 keeps changing; no link made").arg(m_path));
}

void ComLink::remove()
{
    if (m_made) {
        m_made = false;
        // The link leaves its place under a private name first, so that what is checked is what
        // gets removed: whatever was put in its place meanwhile is seen and put back.
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            const QByteArray aside = privateName(m_name);
            if (moveAside(m_folder, m_name, aside) != 0) {
                if (errno == EEXIST)
                    continue;
                break;
            }
            if (isOurs(aside)) {
                ::unlinkat(m_folder, aside.constData(), 0);
            } else if (renameNoReplace(m_folder, aside, m_name) != 0) {
                std::fprintf(stderr,
                    "quorlin-board: %s changed twice while its link was removed; what was there "
                    "first is kept as %s\n",
                    qPrintable(m_path), aside.constData());
            }
            break;
        }
    }
    if (m_folder >= 0)
        ::close(m_folder);
    m_folder = -1;
}

bool ComLink::openFolder(const QString &folder)
{
    const QString runtime = QFileInfo(folder).path();
    const int parent
        = ::open(QFile::encodeName(runtime).constData(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (parent < 0)
        return fail(systemError(runtime));
    if (::mkdirat(parent, FolderName, 0700) != 0 && errno != EEXIST) {
        ::close(parent);
        return fail(systemError(folder));
    }
    // Without following a link: the folder held open is the one that was checked, whatever
    // is renamed or swapped later.
    m_folder = ::openat(parent, FolderName, O_DIRECTORY | O_NOFOLLOW | O_RDONLY | O_CLOEXEC);
    const int error = errno;
    struct stat st = {};
    const bool isLink = m_folder < 0 && ::fstatat(parent, FolderName, &st, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISLNK(st.st_mode);
    ::close(parent);
    if (isLink)
        return fail(QStringLiteral("%1 is a symbolic link; the COM link is only made in a real "
                                   "folder, not where a link leads")
                        .arg(folder));
    if (m_folder < 0 && error == ENOTDIR)
        return fail(QStringLiteral("%1 is not a folder").arg(folder));
    if (m_folder < 0) {
        errno = error;
        return fail(systemError(folder));
    }
    if (::fstat(m_folder, &st) != 0)
        return fail(systemError(folder));
    if (st.st_uid != ::geteuid())
        return fail(QStringLiteral("%1 belongs to another user (uid %2); the COM link is only "
                                   "made in a folder of your own")
                        .arg(folder)
                        .arg(st.st_uid));
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return fail(QStringLiteral("%1 may be written by others (mode %2); the COM link is only "
                                   "made in a folder that you alone may change (chmod 700 %1)")
                        .arg(folder)
                        .arg(QStringLiteral("0") + QString::number(st.st_mode & 07777, 8)));
    return true;
}

ComLink::Entry ComLink::inspect(const QByteArray &name) const
{
    struct stat st = {};
    if (::fstatat(m_folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Entry::Absent : Entry::Unknown;
    if (S_ISLNK(st.st_mode)) {
        if (::fstatat(m_folder, name.constData(), &st, 0) != 0)
            return Entry::DanglingLink;
        // Whoever links a terminal serves it; a link to it already there is an earlier one's.
        const bool leftBehind = S_ISCHR(st.st_mode)
            && ((m_targetIsTerminal && st.st_rdev == m_targetNode)
                || isSessionTerminal(st.st_rdev));
        return leftBehind ? Entry::LeftBehindLink : Entry::LiveLink;
    }
    if (S_ISREG(st.st_mode))
        return Entry::File;
    return S_ISDIR(st.st_mode) ? Entry::Folder : Entry::Other;
}

QString ComLink::refusal(Entry entry, const QByteArray &name, bool force) const
{
    const QString taken = QStringLiteral("COM%1 is taken: %2 is ").arg(m_com).arg(m_path);
    switch (entry) {
    case Entry::Absent:
    case Entry::DanglingLink:
    case Entry::LeftBehindLink:
        return {};
    case Entry::LiveLink:
        if (force)
            return {};
        return QStringLiteral("COM%1 is in use: %2 -> %3 exists (--force replaces it)")
            .arg(m_com)
            .arg(m_path, QFile::decodeName(readLink(m_folder, name)));
    case Entry::File:
        return taken + QStringLiteral("a regular file, not a link, and is not replaced");
    case Entry::Folder:
        return taken + QStringLiteral("a folder, not a link, and is not replaced");
    case Entry::Other:
        return taken + QStringLiteral("not a link and is not replaced");
    case Entry::Unknown:
        break;
    }
    return QStringLiteral("COM%1: %2 cannot be examined and is not replaced")
        .arg(m_com)
        .arg(m_path);
}

bool ComLink::createPrivateLink(const QByteArray &device, QByteArray &name)
{
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        name = privateName(m_name);
        // symlinkat() fails on an existing name, so nothing already there is touched.
        if (::symlinkat(device.constData(), m_folder, name.constData()) != 0) {
            if (errno == EEXIST)
                continue;
            return fail(
                systemError(QFileInfo(m_path).path() + QLatin1Char('/') + QFile::decodeName(name)));
        }
        struct stat st = {};
        if (::fstatat(m_folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const QString error = systemError(m_path);
            ::unlinkat(m_folder, name.constData(), 0);
            return fail(error);
        }
        m_device = st.st_dev;
        m_inode = st.st_ino;
        return true;
    }
    return fail(
        QStringLiteral("no free private name for the link in %1").arg(QFileInfo(m_path).path()));
}

bool ComLink::isOurs(const QByteArray &name) const
{
    struct stat st = {};
    return ::fstatat(m_folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISLNK(st.st_mode) && st.st_dev == m_device && st.st_ino == m_inode
        && readLink(m_folder, name) == m_target;
}

bool ComLink::fail(const QString &message)
{
    m_errorString = message;
    if (m_folder >= 0)
        ::close(m_folder);
    m_folder = -1;
    return false;
}

} // namespace QuorlinSim
