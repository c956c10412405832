// The real program on a private X display, as a desktop shows it: its window's class is the
// one the desktop entry names, its frame stands at the design place or fits the screen when
// the scale factor makes it too large, and it starts without a word on stderr when there is
// no XDG_RUNTIME_DIR.

#include "support/xvfb_display.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr auto ScreenGeometry = "1280x1024x24";
constexpr QSize Screen { 1280, 1024 };

// A value of the [Desktop Entry] group of the installed desktop entry's source.
QString desktopEntryValue(const QString &key)
{
    QFile file(QStringLiteral(QUORLIN_SOURCE_DIR "/packaging/org.example.Quorlin.desktop"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString prefix = key + QLatin1Char('=');
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(prefix))
            return text.mid(prefix.size());
    }
    return {};
}

} // namespace

class tst_DesktopWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void windowClassIsTheDesktopEntrys();
    void framePlace_data();
    void framePlace();
    void startsQuietlyWithoutRuntimeFolder();

private:
    // Starts quorlin on the display with the given changes to the environment and waits for
    // its window; its X id, or empty with the reason in error.
    QString startQuorlin(
        const QMap<QString, QString> &set, const QStringList &unset, QString *error);
    // The window's frame in the root window's pixels.
    QRect geometryOf(const QString &window);
    void stopQuorlin();

    XvfbDisplay m_x;
    QProcess m_quorlin;
};

void tst_DesktopWindow::initTestCase()
{
    // Should this process die before its clean-up, the program goes with it.
    m_quorlin.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    if (!m_x.start(QLatin1String(ScreenGeometry)))
        QSKIP(qPrintable(m_x.error()));
}

void tst_DesktopWindow::cleanup()
{
    stopQuorlin();
}

QString tst_DesktopWindow::startQuorlin(
    const QMap<QString, QString> &set, const QStringList &unset, QString *error)
{
    QProcessEnvironment env = m_x.environment();
    for (auto it = set.cbegin(); it != set.cend(); ++it)
        env.insert(it.key(), it.value());
    for (const QString &name : unset)
        env.remove(name);
    m_quorlin.setProcessEnvironment(env);
    m_quorlin.start(QStringLiteral(QUORLIN_BIN), QStringList());
    if (!m_quorlin.waitForStarted(20000)) {
        *error = QStringLiteral("quorlin did not start: ") + m_quorlin.errorString();
        return {};
    }
    // Qt keeps windows of its own that are never mapped; the main window is the visible one
    // whose title begins with the program's name.
    const QByteArray found = m_x.tool(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
            QStringLiteral("--pid"), QString::number(m_quorlin.processId()),
            QStringLiteral("--name"), QStringLiteral("^Quorlin  \\|") });
    if (found.trimmed().isEmpty()) {
        *error = QStringLiteral("no window of Quorlin appeared: ")
            + QString::fromLocal8Bit(m_quorlin.readAllStandardError());
        return {};
    }
    return QString::fromLatin1(found.trimmed().split('\n').first());
}

QRect tst_DesktopWindow::geometryOf(const QString &window)
{
    // "  Position: 358,213 (screen: 0)" and "  Geometry: 694x521"
    const QString text = QString::fromLatin1(
        m_x.tool(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), window }));
    static const QRegularExpression position(QStringLiteral("Position: (-?\\d+),(-?\\d+)"));
    static const QRegularExpression size(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
    const QRegularExpressionMatch at = position.match(text);
    const QRegularExpressionMatch wide = size.match(text);
    if (!at.hasMatch() || !wide.hasMatch())
        return {};
    return { at.captured(1).toInt(), at.captured(2).toInt(), wide.captured(1).toInt(),
        wide.captured(2).toInt() };
}

void tst_DesktopWindow::stopQuorlin()
{
    if (m_quorlin.state() == QProcess::NotRunning)
        return;
    m_quorlin.terminate();
    if (!m_quorlin.waitForFinished(5000)) {
        m_quorlin.kill();
        m_quorlin.waitForFinished(5000);
    }
}

void tst_DesktopWindow::windowClassIsTheDesktopEntrys()
{
    QString error;
    const QString window = startQuorlin({}, {}, &error);
    QVERIFY2(!window.isEmpty(), qPrintable(error));
    const QString wanted = desktopEntryValue(QStringLiteral("StartupWMClass"));
    QVERIFY2(!wanted.isEmpty(), "the desktop entry names no StartupWMClass");

    // WM_CLASS(STRING) = "quorlin", "Quorlin": the instance, then the class.
    const QString property = QString::fromLatin1(m_x.tool(
        QStringLiteral("xprop"), { QStringLiteral("-id"), window, QStringLiteral("WM_CLASS") }));
    static const QRegularExpression classes(QStringLiteral("= \"([^\"]*)\", \"([^\"]*)\""));
    const QRegularExpressionMatch match = classes.match(property);
    QVERIFY2(match.hasMatch(), qPrintable(property));
    QCOMPARE(match.captured(2), wanted);
}

void tst_DesktopWindow::framePlace_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QSize>("size");
    // Null: wherever it fits.
    QTest::addColumn<QPoint>("place");
    QTest::newRow("no scaling: the design place") << "1" << QSize(694, 521) << QPoint(358, 213);
    QTest::newRow("scale 1.5: moved to fit, size kept") << "1.5" << QSize(1041, 782) << QPoint();
}

void tst_DesktopWindow::framePlace()
{
    QFETCH(QString, scale);
    QFETCH(QSize, size);
    QFETCH(QPoint, place);
    QString error;
    const QString window
        = startQuorlin({ { QStringLiteral("QT_SCALE_FACTOR"), scale } }, {}, &error);
    QVERIFY2(!window.isEmpty(), qPrintable(error));

    const QRect frame = geometryOf(window);
    QVERIFY(frame.isValid());
    // Rounding of the scaled size may cost a pixel.
    QVERIFY2(qAbs(frame.width() - size.width()) <= 1 && qAbs(frame.height() - size.height()) <= 1,
        qPrintable(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height())));
    QVERIFY2(QRect(QPoint(0, 0), Screen).contains(frame),
        qPrintable(QStringLiteral("%1,%2").arg(frame.x()).arg(frame.y())));
    if (!place.isNull())
        QCOMPARE(frame.topLeft(), place);
}

void tst_DesktopWindow::startsQuietlyWithoutRuntimeFolder()
{
    QString error;
    const QString window = startQuorlin({}, { QStringLiteral("XDG_RUNTIME_DIR") }, &error);
    QVERIFY2(!window.isEmpty(), qPrintable(error));
    stopQuorlin();
    const QByteArray said = m_quorlin.readAllStandardError();
    QVERIFY2(!said.contains("XDG_RUNTIME_DIR"), said.constData());
    QCOMPARE(said, QByteArray());
}

QTEST_GUILESS_MAIN(tst_DesktopWindow)
#include "tst_desktop_window.moc"
