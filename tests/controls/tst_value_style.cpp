#include "controls/value_style.h"

#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPaintEvent>
#include <QProgressBar>
#include <QTest>

namespace {

// Counts the paint events of the object it watches.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A value group as the window has it: a bar and a field in a group box.
struct ValueGroup
{
    QGroupBox box { QStringLiteral("ADC-0") };
    QProgressBar *bar = new QProgressBar(&box);
    QLineEdit *field = new QLineEdit(QStringLiteral("0"), &box);

    ValueGroup()
    {
        bar->setRange(0, 1023);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->setGeometry(8, 32, 185, 25);
        field->setReadOnly(true);
        field->setGeometry(200, 29, 49, 28);
        ValueStyle::apply(bar);
        ValueStyle::apply(field);
        box.resize(257, 73);
    }
};

} // namespace

// The look of the value displays: a new value repaints the control alone.
class tst_ValueStyle : public QObject
{
    Q_OBJECT

private slots:
    void newValueRepaintsTheControlAlone_data();
    void newValueRepaintsTheControlAlone();
    void barFillsInProportion_data();
    void barFillsInProportion();
};

void tst_ValueStyle::newValueRepaintsTheControlAlone_data()
{
    QTest::addColumn<bool>("bar");
    QTest::newRow("bar") << true;
    QTest::newRow("field") << false;
}

void tst_ValueStyle::newValueRepaintsTheControlAlone()
{
    QFETCH(bool, bar);
    ValueGroup group;
    group.box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&group.box));
    // The application's style polishes the controls when they are shown.
    QVERIFY(group.bar->testAttribute(Qt::WA_OpaquePaintEvent));
    QVERIFY(group.field->testAttribute(Qt::WA_OpaquePaintEvent));

    PaintCounter boxPaints;
    PaintCounter controlPaints;
    group.box.installEventFilter(&boxPaints);
    QWidget *control = bar ? static_cast<QWidget *>(group.bar) : group.field;
    control->installEventFilter(&controlPaints);
    for (int value : { 100, 600, 1023, 0 }) {
        if (bar)
            group.bar->setValue(value);
        else
            group.field->setText(QString::number(value));
        QTRY_VERIFY(controlPaints.paints > 0);
        controlPaints.paints = 0;
    }
    QCoreApplication::processEvents();
    QCOMPARE(boxPaints.paints, 0);
}

void tst_ValueStyle::barFillsInProportion_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<double>("share");
    QTest::newRow("empty") << 0 << 0.0;
    QTest::newRow("half") << 512 << 512.0 / 1023;
    QTest::newRow("a quarter") << 256 << 256.0 / 1023;
    QTest::newRow("full") << 1023 << 1.0;
    QTest::newRow("below the range shows empty") << -5 << 0.0;
}

void tst_ValueStyle::barFillsInProportion()
{
    QFETCH(int, value);
    QFETCH(double, share);
    ValueGroup group;
    group.bar->setValue(value);
    const QImage image = group.bar->grab().toImage();
    const QColor highlight = group.bar->palette().color(QPalette::Highlight);
    // The middle row, inside the frame.
    const int frame = ValueStyle::FrameWidth;
    const int inside = image.width() - 2 * frame;
    const int row = image.height() / 2;
    int filled = 0;
    for (int x = frame; x < image.width() - frame; ++x)
        filled += image.pixelColor(x, row) == highlight;
    const double expected = share * inside;
    // Rounded to whole pixels; a full bar reaches its end, an empty one shows nothing.
    const double slack = share == 0.0 || share == 1.0 ? 0.0 : 1.0;
    QVERIFY2(qAbs(filled - expected) <= slack,
        qPrintable(QStringLiteral("%1 of %2 pixels filled").arg(filled).arg(inside)));
    // A continuous bar: one run from the left.
    for (int x = frame; x < frame + filled; ++x)
        QCOMPARE(image.pixelColor(x, row), highlight);
}

QTEST_MAIN(tst_ValueStyle)
#include "tst_value_style.moc"
