#pragma once

#include <QString>

class QWidget;

// What the windows that save a file to a name the user picks share: the file dialog, and what
// a box says when the save fails.
namespace SaveFile {

// The path the user picks in a "save as" dialog that starts at fileName in the home folder,
// leaving the user's settings as they are; empty when the dialog was cancelled.
QString askPath(
    QWidget *parent, const QString &title, const QString &fileName, const QString &filter);

// Why a save to path failed, in the box's language, with the system's reason below.
QString cannotCreate(const QString &path, const QString &reason);
QString writeFailed(const QString &path, const QString &reason);
QString cannotFinish(const QString &path, const QString &reason);
QString noMemory(const QString &path);

} // namespace SaveFile
