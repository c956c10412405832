/*
 * Gathers what the system tells about a path and the user's groups and turns it into German
 * advice. node() takes a snapshot of the path's group and permission bits, currentUser() one of
 * the user's groups, and advice() works on these two values alone, without asking the system
 * again. It takes the refusal as given, so refusesUser() is the test to make beforehand. Outside
 * Unix the queries return empty results or false.
 */
#include "serial/node_access.h"

#include "serial/display_text.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <vector>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace NodeAccess {

namespace {

// Both bits must be set: 0660 passes, while 0620 leaves only 020 after masking and fails.
constexpr unsigned GroupReadWrite = 060;

QString groupText(const Node &node)
{
    if (node.group.isEmpty())
        return QStringLiteral("Gruppe %1").arg(node.groupId);
    return QStringLiteral("Gruppe „%1“").arg(Quorlin::displayText(node.group, 32));
}

QString modeText(unsigned mode)
{
    // Octal, padded to four digits, so that 0660 reads "0660" and not "432".
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

// A name that may go into a command line to be copied into a shell as it is.
bool fitForCommand(const QString &group)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_-]{0,31}$"));
    return plain.match(group).hasMatch();
}

} // namespace

bool refusesUser(const QString &path)
{
#ifdef Q_OS_UNIX
    if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0)
        return false;
    // Other errors, such as ENOENT for a missing node, don't count as a refusal.
    return errno == EACCES || errno == EPERM;
#else
    Q_UNUSED(path);
    return false;
#endif
}

QString barredFolder(const QString &path)
{
#ifdef Q_OS_UNIX
    // The search starts past the leading slash, and the last component is never tested:
    // "/dev/pts/4" checks "/dev", then "/dev/pts".
    for (qsizetype slash = path.indexOf(QLatin1Char('/'), 1); slash > 0;
         slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
        const QString folder = path.first(slash);
        if (::access(QFile::encodeName(folder).constData(), X_OK) != 0 && errno == EACCES)
            return folder;
    }
#else
    Q_UNUSED(path);
#endif
    return {};
}

std::optional<Node> node(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat info
    {
    };
    // stat() follows links, so mode and group are those of the target, while the path stays as
    // given.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    Node result { path, unsigned(info.st_mode & 07777), unsigned(info.st_gid), {} };
    group entry {};
    group *found = nullptr;
    std::vector<char> buffer(16384);
    // A group without an entry also returns 0, but leaves found null. The name lies in buffer and
    // must be copied while that lives.
    if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        result.group = QString::fromLocal8Bit(found->gr_name);
    return result;
#else
    Q_UNUSED(path);
    return std::nullopt;
#endif
}

User currentUser()
{
    User user;
#ifdef Q_OS_UNIX
    // getgroups() need not include the effective group, so it is added separately; a duplicate
    // does no harm to contains().
    user.activeGroups.append(unsigned(::getegid()));
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(static_cast<size_t>(count));
        const int got = ::getgroups(count, groups.data());
        for (int i = 0; i < got; ++i)
            user.activeGroups.append(unsigned(groups[size_t(i)]));
    }
    passwd entry {};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        int listed = 64;
        std::vector<gid_t> groups(static_cast<size_t>(listed));
        // When the array is too small, the call returns -1 and puts the needed count into listed,
        // which sizes the second try.
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &listed) < 0
            && listed > 64) {
            groups.resize(size_t(listed));
            ::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &listed);
        }
        // The second bound matters if listed still exceeds what the array holds.
        for (int i = 0; i < listed && i < int(groups.size()); ++i)
            user.listedGroups.append(unsigned(groups[size_t(i)]));
    }
#endif
    return user;
}

QStringList advice(const Node &node, const User &user)
{
    const QString path = Quorlin::displayText(node.path, 200);
    const QString group = groupText(node);
    const QString mode = modeText(node.mode);
    const bool groupMayUse = (node.mode & GroupReadWrite) == GroupReadWrite;
    // Being in the group already rules out joining it as a remedy, so this case comes first.
    if (user.activeGroups.contains(node.groupId)) {
        if (groupMayUse)
            return { QStringLiteral("%1 verweigert den Zugriff, obwohl Sie in der %2 sind "
                                    "(Rechte %3): eine Zugriffsliste oder ein Sicherheitsmodul "
                                    "sperrt es.")
                         .arg(path, group, mode) };
        return { QStringLiteral("%1 lässt auch die %2 nicht lesen und schreiben (Rechte %3); "
                                "das kann nur der Systemverwalter ändern, etwa mit einer "
                                "udev-Regel.")
                     .arg(path, group, mode) };
    }
    // Comes before the membership cases because joining wouldn't help here, and joining group 0 is
    // never suggested.
    if (!groupMayUse || node.groupId == 0)
        return { QStringLiteral("%1 darf nur sein Besitzer öffnen (Rechte %2, %3); das kann nur "
                                "der Systemverwalter ändern, etwa mit einer udev-Regel.")
                     .arg(path, mode, group) };
    if (user.listedGroups.contains(node.groupId))
        return { QStringLiteral("Sie sind schon in die %1 aufgenommen, die %2 öffnen darf, aber "
                                "erst ab der nächsten Anmeldung: einmal ab- und wieder anmelden.")
                     .arg(group, path) };
    QStringList lines {
        QStringLiteral("%1 gehört der %2, und Sie sind nicht darin.").arg(path, group)
    };
    // The name enters the command unshortened and without displayText(), hence the check on its
    // form.
    if (fitForCommand(node.group))
        lines.append(QStringLiteral("Aufnehmen mit: sudo adduser $USER %1 – danach einmal ab- "
                                    "und wieder anmelden.")
                         .arg(node.group));
    else
        lines.append(QStringLiteral("Lassen Sie sich vom Systemverwalter in diese Gruppe "
                                    "aufnehmen und melden Sie sich danach neu an."));
    return lines;
}

} // namespace NodeAccess
