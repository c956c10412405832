#include "link/frame_clock.h"
#include "ui/repaint_pacer.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

namespace {

// A control that counts its paints.
class CountingWidget : public QWidget
{
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// A paced window with one control, shown and painted once.
struct PacedWindow
{
    QWidget window;
    CountingWidget *control = new CountingWidget(&window);

    PacedWindow()
    {
        window.resize(200, 100);
        control->setGeometry(10, 10, 50, 20);
        new RepaintPacer(&window);
    }
    bool show()
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        return QTest::qWaitFor([this] { return control->paints > 0; });
    }
};

} // namespace

// Painting paced to frames: controls change at once, the window paints at most once a frame.
class tst_RepaintPacer : public QObject
{
    Q_OBJECT

private slots:
    void repaintWaitsForTheFrame_data();
    void repaintWaitsForTheFrame();
    void manyChangesFewPaints();
};

void tst_RepaintPacer::repaintWaitsForTheFrame_data()
{
    QTest::addColumn<bool>("synchronous");
    QTest::newRow("update()") << false;
    QTest::newRow("repaint()") << true;
}

void tst_RepaintPacer::repaintWaitsForTheFrame()
{
    QFETCH(bool, synchronous);
    PacedWindow paced;
    QVERIFY(paced.show());
    CountingWidget *control = paced.control;
    QTest::qWait(3 * Quorlin::FrameMs);

    control->paints = 0;
    if (synchronous)
        control->repaint();
    else
        control->update();
    // A second change right after shares the paint.
    control->update();
    QCOMPARE(control->paints, 0);
    QTRY_COMPARE(control->paints, 1);
    QTest::qWait(3 * Quorlin::FrameMs);
    QCOMPARE(control->paints, 1);
}

void tst_RepaintPacer::manyChangesFewPaints()
{
    PacedWindow paced;
    QVERIFY(paced.show());
    CountingWidget *control = paced.control;

    // A change every millisecond for 160 ms: about ten frames, and the last change painted.
    control->paints = 0;
    QElapsedTimer clock;
    clock.start();
    int changes = 0;
    while (clock.elapsed() < 10 * Quorlin::FrameMs) {
        control->repaint();
        ++changes;
        QTest::qWait(1);
    }
    QTRY_VERIFY(control->paints > 0);
    QTest::qWait(2 * Quorlin::FrameMs);
    const int paintsAfterLast = control->paints;
    QVERIFY2(paintsAfterLast <= 20,
        qPrintable(QStringLiteral("%1 paints for %2 changes").arg(paintsAfterLast).arg(changes)));
    control->repaint();
    QTRY_COMPARE(control->paints, paintsAfterLast + 1);
}

QTEST_MAIN(tst_RepaintPacer)
#include "tst_repaint_pacer.moc"
