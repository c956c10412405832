/*
 * Creates the folder once and keeps it in statics, so later calls return the first outcome
 * whatever prefix they pass, even when that outcome was a failure.
 */
#include "pty/runtime_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

QString privateRuntimeFolder(const QString &prefix)
{
    static std::unique_ptr<QTemporaryDir> dir;
    static QString path;
    if (dir)
        return path;
    dir = std::make_unique<QTemporaryDir>(
        QDir::tempPath() + QLatin1Char('/') + prefix + QLatin1String("-XXXXXX"));
    if (!dir->isValid())
        return path;
    const auto privateMode
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QString folder = dir->path() + QLatin1String("/quorlin");
    if (!QFile::setPermissions(dir->path(), privateMode) || !QDir().mkpath(folder)
        || !QFile::setPermissions(folder, privateMode))
        return path;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir->path()));
    // Set only once the permissions and the subfolder are in place, so the early returns above
    // give an empty string.
    path = dir->path();
    return path;
}
