#include "serial/port_names.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace Quorlin {

namespace {

#ifndef Q_OS_WIN
QString defaultDevice(int n)
{
    if (n <= 4)
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    if (n <= 12)
        return QStringLiteral("/dev/ttyUSB%1").arg(n - 5);
    return QStringLiteral("/dev/ttyACM%1").arg(n - 13);
}
#endif

} // namespace

int comNumber(const QString &name)
{
    if (name.size() < 4 || name.size() > 5 || !name.startsWith(QLatin1String("COM")))
        return 0;
    int n = 0;
    for (qsizetype i = 3; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        n = n * 10 + (c.unicode() - '0');
    }
    if (name.at(3) == QLatin1Char('0') || n > ComPortCount)
        return 0;
    return n;
}

QString devicePath(const QString &comName)
{
    const int n = comNumber(comName);
    if (n == 0)
        return {};
#ifdef Q_OS_WIN
    return comName;
#else
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) {
        const QString entry = runtime + QLatin1String("/quorlin/") + comName;
        // A dangling link still names the device: it is absent, and no other device stands
        // in for it.
        const QFileInfo info(entry);
        if (info.exists() || info.isSymLink())
            return entry;
    }
    return defaultDevice(n);
#endif
}

} // namespace Quorlin
