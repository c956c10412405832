// The window on any screen: where its frame goes for a given size, wanted place and
// available area, and the window itself on screens of the offscreen platform that are large
// enough for the design place, too small for it, and elsewhere on the desktop.

#include "ui/Main_Form.h"
#include "ui/screen_fit.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The frame of the window at its design size on the offscreen platform, which draws a frame
// of 2 pixels around it.
constexpr QSize Frame { 698, 525 };
constexpr QPoint DesignPlace { 358, 213 };

QScreen *screenNamed(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

} // namespace

class tst_ScreenFit : public QObject
{
    Q_OBJECT

private slots:
    void fittedPosition_data();
    void fittedPosition();
    void windowOnItsScreen_data();
    void windowOnItsScreen();
};

void tst_ScreenFit::fittedPosition_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("wanted");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("placed");

    QTest::newRow("fits at the design place")
        << Frame << DesignPlace << QRect(0, 0, 1280, 1024) << DesignPlace;
    QTest::newRow("scale 1.5 on 1280 x 1024: right and bottom stick out")
        << Frame << DesignPlace << QRect(0, 0, 853, 682) << QPoint(155, 157);
    QTest::newRow("only the bottom sticks out")
        << Frame << DesignPlace << QRect(0, 0, 1280, 700) << QPoint(358, 175);
    QTest::newRow("panels on the left and top leave room")
        << Frame << DesignPlace << QRect(48, 32, 1232, 992) << DesignPlace;
    QTest::newRow("left of and above the area")
        << Frame << QPoint(10, 10) << QRect(48, 32, 1232, 992) << QPoint(48, 32);
    QTest::newRow("exactly as large as the area")
        << Frame << DesignPlace << QRect(0, 0, 698, 525) << QPoint(0, 0);
    QTest::newRow("wider than the area")
        << Frame << DesignPlace << QRect(0, 0, 640, 1024) << QPoint(0, 213);
    QTest::newRow("taller than the area")
        << Frame << DesignPlace << QRect(0, 0, 1280, 400) << QPoint(358, 0);
    QTest::newRow("larger than the area both ways")
        << Frame << DesignPlace << QRect(0, 0, 640, 480) << QPoint(0, 0);
    QTest::newRow("larger than a screen right of the first")
        << Frame << DesignPlace << QRect(1280, 0, 640, 480) << QPoint(1280, 0);
    QTest::newRow("screen left of the first")
        << Frame << DesignPlace << QRect(-1024, 0, 1024, 768) << QPoint(-698, 213);
}

void tst_ScreenFit::fittedPosition()
{
    QFETCH(QSize, frame);
    QFETCH(QPoint, wanted);
    QFETCH(QRect, area);
    QFETCH(QPoint, placed);
    QCOMPARE(ScreenFit::fittedPosition(frame, wanted, area), placed);
}

void tst_ScreenFit::windowOnItsScreen_data()
{
    QTest::addColumn<QString>("screen");
    // Null for the main window at its design place, else where a window of its size wants
    // its frame.
    QTest::addColumn<QPoint>("wanted");
    QTest::addColumn<QPoint>("placed");
    QTest::newRow("main window on a large screen: the design place")
        << "large" << QPoint() << DesignPlace;
    QTest::newRow("on a smaller screen: its top left corner")
        << "small" << QPoint(1400, 100) << QPoint(1280, 0);
    QTest::newRow("on a screen just too low: moved up into it")
        << "low" << QPoint(2000, 600) << QPoint(2000, 175);
}

void tst_ScreenFit::windowOnItsScreen()
{
    QFETCH(QString, screen);
    QFETCH(QPoint, wanted);
    QFETCH(QPoint, placed);
    QScreen *target = screenNamed(screen);
    if (!target)
        QSKIP("the offscreen platform did not take the screens of this test");
    std::unique_ptr<QWidget> window;
    if (wanted.isNull()) {
        window = std::make_unique<TForm1>();
    } else {
        window = std::make_unique<QWidget>();
        window->resize(694, 521);
        ScreenFit::keepOnScreen(window.get(), wanted);
    }
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QCOMPARE(window->frameGeometry().topLeft(), placed);
    QCOMPARE(window->size(), QSize(694, 521));
    QCOMPARE(window->screen(), target);
}

int main(int argc, char *argv[])
{
    // Screens of the offscreen platform: large enough for the design place, smaller than the
    // window, and one elsewhere on the desktop just too low for it.
    QTemporaryDir config;
    const QString path = config.filePath(QStringLiteral("screens.json"));
    QFile file(path);
    if (config.isValid() && file.open(QIODevice::WriteOnly)) {
        file.write(R"({ "windowFrameMargins": true, "screens": [
            { "name": "large", "x": 0, "y": 0, "width": 1280, "height": 1024,
              "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 },
            { "name": "small", "x": 1280, "y": 0, "width": 640, "height": 480,
              "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 },
            { "name": "low", "x": 1920, "y": 0, "width": 1000, "height": 700,
              "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] })");
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    }
    QApplication app(argc, argv);
    tst_ScreenFit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screen_fit.moc"
