#include "session_terminal.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <sys/sysmacros.h>

namespace {

// Unix 98 pseudo-terminals (/dev/pts/N) have the majors 136 to 143.
constexpr unsigned int FirstPtsMajor = 136;
constexpr unsigned int LastPtsMajor = 143;

// A process's controlling terminal as /proc/<pid>/stat gives it (tty_nr), 0 for none or when
// it cannot be read.
qint64 controllingTerminal(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "pid (comm) state ppid pgrp session tty_nr ...": comm may hold blanks and brackets.
    const QByteArray line = stat.read(4096);
    const qsizetype end = line.lastIndexOf(')');
    if (end < 0)
        return 0;
    const QList<QByteArray> fields = line.sliced(end + 1).simplified().split(' ');
    if (fields.size() < 5)
        return 0;
    bool ok = false;
    const qint64 tty = fields[4].toLongLong(&ok);
    return ok ? tty : 0;
}

} // namespace

bool isSessionTerminal(dev_t device)
{
    const unsigned int major = ::major(device);
    const unsigned int minor = ::minor(device);
    if (major < FirstPtsMajor || major > LastPtsMajor)
        return false;
    // The kernel's encoding of tty_nr: the minor in bits 31 to 20 and 7 to 0, the major in
    // bits 19 to 8.
    const qint64 wanted = qint64((minor & 0xffu) | (major << 8) | ((minor & ~0xffu) << 12));
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : processes) {
        if (!pid.isEmpty() && pid.front().isDigit() && controllingTerminal(pid) == wanted)
            return true;
    }
    return false;
}
