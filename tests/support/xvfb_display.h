#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A private X display on Xvfb for running the real program, with the X tools the tests
// look at it with (xdotool, xprop). Stopped with the object.
//
//     XvfbDisplay x;
//     if (!x.start(QStringLiteral("1280x1024x24")))
//         QSKIP(qPrintable(x.error()));
class XvfbDisplay
{
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    // False, with error() saying why, when Xvfb or a tool is missing or Xvfb does not come up.
    bool start(const QString &screen);
    QString error() const { return m_error; }
    // ":n"
    QString display() const { return m_display; }
    bool running() const { return m_xvfb.state() == QProcess::Running; }

    // The environment of this process with this display, for the xcb platform.
    QProcessEnvironment environment() const;

    // Runs an X tool (xdotool, xprop) on this display; its standard output, or a null
    // array when it fails or takes more than timeoutMs.
    QByteArray tool(const QString &name, const QStringList &arguments, int timeoutMs = 20000) const;

private:
    QProcess m_xvfb;
    QString m_display;
    QString m_error;
};
