#pragma once

#include <QSettings>
#include <QStandardPaths>
#include <QString>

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
