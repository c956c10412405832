#pragma once

#include <QString>

class ComboList;

// The tooltips of the port list's entries: each says which device its COM name stands for,
// whether it is there and which USB adapter it is, looked up afresh whenever the drop-down
// opens, so that a board plugged in meanwhile shows up. They inform only: the open is still
// the one check that decides anything.
namespace PortTips {

// Looks the entries up each time the list opens. root is "/" but for tests.
void follow(ComboList *list, const QString &root = QStringLiteral("/"));
// Sets the tooltip of every entry that is a COM name, now.
void update(ComboList *list, const QString &root = QStringLiteral("/"));

} // namespace PortTips
