/*
 * Runs an Xvfb server as a child process and starts X tools against it. start() must succeed
 * first, because it learns the display number that environment() and tool() rely on. The
 * destructor ends the server.
 */
#include "support/xvfb_display.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>

XvfbDisplay::XvfbDisplay()
{
    // Should the test die before its clean-up, the display goes with it.
    m_xvfb.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

XvfbDisplay::~XvfbDisplay()
{
    if (m_xvfb.state() == QProcess::NotRunning)
        return;
    // Asks politely first, and kills the server if it is still running after five seconds.
    m_xvfb.terminate();
    if (!m_xvfb.waitForFinished(5000)) {
        m_xvfb.kill();
        m_xvfb.waitForFinished(5000);
    }
}

bool XvfbDisplay::start(const QString &screen)
{
    // Checked up front, so a missing tool is reported before a server is started.
    for (const char *program : { "Xvfb", "xdotool", "xprop" }) {
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) {
            m_error = QStringLiteral("%1 is not installed (Debian: xvfb, xdotool, x11-utils)")
                          .arg(QLatin1String(program));
            return false;
        }
    }
    // Xvfb picks a free display itself and writes its number to the given descriptor.
    m_xvfb.start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
            QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
            QStringLiteral("-noreset") });
    const QDeadlineTimer deadline(20000);
    // Ends early if Xvfb exits or cannot be started, instead of sitting out the 20 seconds.
    while (
        !m_xvfb.canReadLine() && m_xvfb.state() != QProcess::NotRunning && !deadline.hasExpired())
        m_xvfb.waitForReadyRead(100);
    const QByteArray number = m_xvfb.readLine().trimmed();
    bool ok = false;
    // The number is parsed just to validate it; after a time-out the line is empty and fails here.
    // A reply of "7\n" is trimmed to "7" and gives the display ":7".
    number.toInt(&ok);
    if (!ok) {
        m_error = QStringLiteral("Xvfb gave no display number: ")
            + QString::fromLocal8Bit(m_xvfb.readAllStandardError());
        return false;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number);
    return true;
}

QProcessEnvironment XvfbDisplay::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Keeps programs started with this environment from finding the desktop's Wayland session.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

QByteArray XvfbDisplay::tool(const QString &name, const QStringList &arguments, int timeoutMs) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(name, arguments);
    // Also false when the program could not be started, so that case returns the null array as
    // well.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // A crash is tested separately, as the exit code has meaning just for a normal exit.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    const QByteArray out = process.readAllStandardOutput();
    // Not null even when empty: the tool ran and said nothing.
    return out.isNull() ? QByteArray("") : out;
}
