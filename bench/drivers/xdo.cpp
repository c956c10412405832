/*
 * Drives the X display by starting one xdotool process for each request and waiting for it to end.
 * Actions go through run(), which reports success or failure; queries go through output(), whose
 * text is parsed here into sizes, rectangles and window ids. The input helpers return nothing and
 * sleep after the call, so that the client has time to react. No state is kept between calls.
 */
#include "xdo.h"

#include <QProcess>
#include <QRegularExpression>
#include <QThread>

namespace Xdo {

namespace {

// The text as a POSIX extended regular expression that matches it alone.
QString exactly(const QString &text)
{
    QString pattern = QStringLiteral("^");
    for (const QChar c : text) {
        // A backslash keeps a special character literal: the title "a.b" becomes "^a\.b$", which
        // does not match "axb".
        if (QStringLiteral(".[]()*+?{}|^$\\").contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('$');
}

void pause(int ms)
{
    // A negative pause must not reach the cast, which would turn it into an enormous unsigned
    // sleep.
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

} // namespace

bool run(const QStringList &args)
{
    QProcess xdotool;
    xdotool.setStandardOutputFile(QProcess::nullDevice());
    xdotool.start(QStringLiteral("xdotool"), args);
    // The wait also fails when xdotool cannot be started. The exit code means something only after
    // a normal exit, so that is tested first.
    return xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit
        && xdotool.exitCode() == 0;
}

QString output(const QStringList &args)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), args);
    // A failed start or a timeout gives an empty string. The exit code is not looked at: whatever
    // was printed counts.
    if (!xdotool.waitForFinished(10000))
        return {};
    return QString::fromLocal8Bit(xdotool.readAllStandardOutput());
}

void click(unsigned long window, QPoint at, int button, int pauseMs)
{
    // Move and click share one xdotool process, so no second process start lies between them.
    run({ QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
        QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
        QString::number(button) });
    pause(pauseMs);
}

void clickScreen(QPoint at, int button, int pauseMs)
{
    run({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("click"), QString::number(button) });
    pause(pauseMs);
}

void key(const QString &keys, int pauseMs)
{
    run({ QStringLiteral("key"), keys });
    pause(pauseMs);
}

void type(const QString &text, int pauseMs)
{
    // Keystrokes are spaced 60 ms apart and count against the ten seconds in run(): 100 characters
    // take about 6 s.
    run({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text });
    pause(pauseMs);
}

void focus(unsigned long window)
{
    run({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window) });
    pause(300);
}

void pointerAway()
{
    const QSize screen = screenSize();
    // Coordinates start at 0, so a 1920x1080 screen gives 1919,1079. An unknown size is -1 by -1,
    // which qMax() turns into 0,0.
    run({ QStringLiteral("mousemove"), QString::number(qMax(0, screen.width() - 1)),
        QString::number(qMax(0, screen.height() - 1)) });
    pause(100);
}

QSize screenSize()
{
    const QStringList parts
        = output({ QStringLiteral("getdisplaygeometry") }).split(QLatin1Char(' '));
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].trimmed().toInt()) : QSize();
}

QRect geometry(unsigned long window)
{
    const QString text = output({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
        QString::number(window) });
    int values[4] = { 0, 0, -1, -1 };
    const char *names[4] = { "X", "Y", "WIDTH", "HEIGHT" };
    for (int n = 0; n < 4; ++n) {
        // The multiline option lets ^ and $ match at each line of the output. X and Y can be
        // negative for a window partly off the screen.
        const QRegularExpression re(QStringLiteral("^%1=(-?\\d+)$").arg(QLatin1String(names[n])),
            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = re.match(text);
        if (!match.hasMatch())
            return {};
        values[n] = match.captured(1).toInt();
    }
    return QRect(values[0], values[1], values[2], values[3]);
}

std::vector<unsigned long> windowsOf(pid_t pid, const QString &title)
{
    // With --all a window must meet both conditions; otherwise the process or the title alone
    // would be enough.
    QStringList args = { QStringLiteral("search"), QStringLiteral("--all"),
        QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid) };
    if (!title.isEmpty())
        args << QStringLiteral("--name") << exactly(title);
    std::vector<unsigned long> windows;
    // Skipping empty parts keeps the final newline from adding a window 0.
    for (const QString &line : output(args).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        windows.push_back(line.trimmed().toULong());
    return windows;
}

bool resize(unsigned long window, QSize size)
{
    return run({ QStringLiteral("windowsize"), QString::number(window),
        QString::number(size.width()), QString::number(size.height()) });
}

bool move(unsigned long window, QPoint to)
{
    return run({ QStringLiteral("windowmove"), QString::number(window), QString::number(to.x()),
        QString::number(to.y()) });
}

} // namespace Xdo
