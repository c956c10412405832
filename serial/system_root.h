#pragma once

#include <QDir>
#include <QString>

namespace Quorlin {

// An absolute path of the system as it lies below root, the folder that stands for "/": the
// real system's root in the program, a folder of made-up /dev, /proc and /sys in the tests.
inline QString belowRoot(const QString &root, const QString &absolute)
{
    if (root.isEmpty() || root == QLatin1String("/"))
        return absolute;
    return QDir::cleanPath(root + QLatin1Char('/') + absolute);
}

} // namespace Quorlin
