#pragma once

#include <QByteArrayView>
#include <QString>

class QSaveFile;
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

// Writing a file that takes the name path only once it is written whole. Each returns why it
// failed, or nothing; on a failure path stays as it was and the temporary file goes.
//
// The file is opened without a buffer of its own, so that every write reaches the system and
// a full disk is told by the system's own reason, not found only at the end, or not at all.
QString open(QSaveFile &file, const QString &path);
// A write that comes up short is tried again with the rest.
QString writeWhole(QSaveFile &file, const QString &path, QByteArrayView data);
QString commit(QSaveFile &file, const QString &path);

} // namespace SaveFile
