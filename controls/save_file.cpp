#include "controls/save_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace SaveFile {

namespace {

// The file dialog writes its history and view to the user's settings when it closes, whether
// anything was saved or not. The program keeps no settings: while one of these lives, the
// user's settings lead to a place where nothing can be written, and the dialog starts afresh.
class NoUserSettings
{
public:
    NoUserSettings() { setUserPath(QStringLiteral("/dev/null/quorlin")); }
    ~NoUserSettings()
    {
        setUserPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    NoUserSettings(const NoUserSettings &) = delete;
    NoUserSettings &operator=(const NoUserSettings &) = delete;

private:
    static void setUserPath(const QString &path)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
    }
};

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

QString open(QSaveFile &file, const QString &path)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return cannotCreate(path, file.errorString());
    return {};
}

QString writeWhole(QSaveFile &file, const QString &path, QByteArrayView data)
{
    while (!data.isEmpty()) {
        const qint64 taken = file.write(data.data(), data.size());
        if (taken <= 0) {
            const QString reason = file.error() != QFileDevice::NoError
                ? file.errorString()
                : QCoreApplication::translate("SaveFile", "Das System nimmt keine Daten mehr an.");
            file.cancelWriting();
            return writeFailed(path, reason);
        }
        data = data.sliced(taken);
    }
    return {};
}

QString commit(QSaveFile &file, const QString &path)
{
    // Nothing waits in a buffer (see open()), so a commit renames only what was written.
    if (!file.commit())
        return cannotFinish(path, file.errorString());
    return {};
}

} // namespace SaveFile
