#include "controls/save_file.h"

#include "controls/no_user_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>

namespace SaveFile {

namespace {

// Both filled in at once, so that a "%2" in the path is never taken for the reason's place.
QString text(const char *source, const QString &path, const QString &reason)
{
    return QCoreApplication::translate("SaveFile", source)
        .arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

QString askPath(
    QWidget *parent, const QString &title, const QString &fileName, const QString &filter)
{
    const NoUserSettings noSettings;
    return QFileDialog::getSaveFileName(parent, title, QDir::home().filePath(fileName), filter);
}

QString cannotCreate(const QString &path, const QString &reason)
{
    return text("Die Datei %1 kann nicht angelegt werden:\n%2", path, reason);
}

QString writeFailed(const QString &path, const QString &reason)
{
    return text("Beim Schreiben der Datei %1 ist ein Fehler aufgetreten:\n%2", path, reason);
}

QString cannotFinish(const QString &path, const QString &reason)
{
    return text("Die Datei %1 kann nicht fertig geschrieben werden:\n%2", path, reason);
}

QString noMemory(const QString &path)
{
    return QCoreApplication::translate(
        "SaveFile", "Für das Speichern der Datei %1 fehlt der Arbeitsspeicher.")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace SaveFile
