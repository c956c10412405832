#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Why a device node refuses the user and what helps: usually membership of the group that
// owns it ("dialout", "uucp"), which only a new login brings into effect.
namespace NodeAccess {

// A device node's owning group and permission bits.
struct Node
{
    QString path;
    // The permission bits, 0777 at most.
    unsigned mode = 0;
    unsigned groupId = 0;
    // The group's name, empty when it has none.
    QString group;
};

// The groups of the user: those this login has, and those the group database lists (which
// differ until the user logs in again after joining one).
struct User
{
    QList<unsigned> activeGroups;
    QList<unsigned> listedGroups;
};

// Whether the node refuses this user reading and writing (access(2) fails with EACCES or
// EPERM). False for a node that lets the user in, or that is not there at all.
bool refusesUser(const QString &path);
// The first folder on the way to path that this user may not pass through (no search
// permission); empty when there is none.
QString barredFolder(const QString &path);
// The node's group and mode, none when it cannot be looked at.
std::optional<Node> node(const QString &path);
User currentUser();

// In German: why the node refuses the user and, where joining its group helps, how
// ("sudo adduser $USER dialout", then log in again).
QStringList advice(const Node &node, const User &user);

} // namespace NodeAccess
