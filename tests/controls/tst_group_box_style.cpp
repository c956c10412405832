#include "controls/group_box_style.h"

#include <QGroupBox>
#include <QLabel>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QVBoxLayout>

namespace {

QFont pixelFont(int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

QRect part(const QGroupBox &box, QStyle::SubControl subControl)
{
    QStyleOptionGroupBox option;
    option.initFrom(&box);
    option.text = box.title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return box.style()->subControlRect(QStyle::CC_GroupBox, &option, subControl, &box);
}

} // namespace

// The classic group box: the caption on the frame's top line, indented, and what the box
// holds below the caption.
class tst_GroupBoxStyle : public QObject
{
    Q_OBJECT

private slots:
    void captionSitsOnTheFrameLine_data();
    void captionSitsOnTheFrameLine();
    void contentsStayBelowTheCaption_data();
    void contentsStayBelowTheCaption();
};

void tst_GroupBoxStyle::captionSitsOnTheFrameLine_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("pixelSize");
    QTest::newRow("page font") << "Empfangs-Puffer" << 16;
    QTest::newRow("window font") << "Sende-Puffer" << 11;
    QTest::newRow("short title") << "Port" << 16;
}

void tst_GroupBoxStyle::captionSitsOnTheFrameLine()
{
    QFETCH(QString, title);
    QFETCH(int, pixelSize);
    QGroupBox box(title);
    box.setFont(pixelFont(pixelSize));
    GroupBoxStyle::apply(&box);
    box.resize(221, 262);

    const QRect caption = part(box, QStyle::SC_GroupBoxLabel);
    const QRect frame = part(box, QStyle::SC_GroupBoxFrame);
    const QFontMetrics metrics(box.font());
    // Indented, clear of whatever stands left of the box, and not cut short.
    QCOMPARE(caption.left(), GroupBoxStyle::CaptionIndent);
    QVERIFY(caption.left() - GroupBoxStyle::CaptionPadding > 0);
    QVERIFY(caption.width() >= metrics.horizontalAdvance(title));
    QCOMPARE(caption.height(), metrics.height());
    // The frame's top line runs through the caption's middle; the frame fills the rest.
    const double middle = caption.top() + caption.height() / 2.0;
    QVERIFY2(qAbs(frame.top() + 0.5 - middle) <= 1.0,
        qPrintable(
            QStringLiteral("frame line at %1, caption middle at %2").arg(frame.top()).arg(middle)));
    QCOMPARE(frame.left(), 0);
    QCOMPARE(frame.right(), box.width() - 1);
    QCOMPARE(frame.bottom(), box.height() - 1);
}

void tst_GroupBoxStyle::contentsStayBelowTheCaption_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::newRow("page font") << 16;
    QTest::newRow("window font") << 11;
}

void tst_GroupBoxStyle::contentsStayBelowTheCaption()
{
    QFETCH(int, pixelSize);
    // A box filled by a layout, as the log panes are.
    QGroupBox box(QStringLiteral("Sende-Puffer"));
    box.setFont(pixelFont(pixelSize));
    GroupBoxStyle::apply(&box);
    auto *inside = new QLabel(&box);
    auto *layout = new QVBoxLayout(&box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(inside);
    box.resize(232, 262);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    const QRect caption = part(box, QStyle::SC_GroupBoxLabel);
    const QRect frame = part(box, QStyle::SC_GroupBoxFrame);
    const QRect placed = inside->geometry();
    QVERIFY(placed.top() > caption.bottom());
    // Inside the frame's two lines on every side.
    QVERIFY(placed.left() >= frame.left() + 2);
    QVERIFY(placed.right() <= frame.right() - 2);
    QVERIFY(placed.bottom() <= frame.bottom() - 2);
}

QTEST_MAIN(tst_GroupBoxStyle)
#include "tst_group_box_style.moc"
