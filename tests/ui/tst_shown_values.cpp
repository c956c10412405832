// Value displays out of view cost nothing: a hidden field or bar takes only the newest of
// its values, and only when it comes into view, before it is painted; one in view takes a
// new value at once and an unchanged one not at all.

#include "ui/shown_values.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

class tst_ShownValues : public QObject
{
    Q_OBJECT

private slots:
    void hiddenDisplaysTakeTheNewestValueWhenShown();
    void shownDisplaysTakeOnlyChanges();
};

void tst_ShownValues::hiddenDisplaysTakeTheNewestValueWhenShown()
{
    QTabWidget pages;
    auto *front = new QWidget;
    auto *back = new QWidget;
    pages.addTab(front, QStringLiteral("front"));
    pages.addTab(back, QStringLiteral("back"));
    auto *field = new QLineEdit(QStringLiteral("0"), back);
    auto *bar = new QProgressBar(back);
    bar->setRange(0, 1023);
    pages.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pages));
    ShownValues values;
    QSignalSpy texts(field, &QLineEdit::textChanged);
    QSignalSpy bars(bar, &QProgressBar::valueChanged);

    for (int value : { 10, 511, 1023, 7 }) {
        values.setText(field, QString::number(value));
        values.setValue(bar, value);
    }
    QCOMPARE(texts.count(), 0);
    QCOMPARE(bars.count(), 0);

    // The page comes into view: the last value is there at once, before any paint.
    pages.setCurrentWidget(back);
    QCOMPARE(field->text(), QStringLiteral("7"));
    QCOMPARE(bar->value(), 7);
    QCOMPARE(texts.count(), 1);
    QCOMPARE(bars.count(), 1);

    // Hidden again and set to what it shows: nothing happens when it returns.
    pages.setCurrentWidget(front);
    values.setText(field, QStringLiteral("7"));
    pages.setCurrentWidget(back);
    QCOMPARE(texts.count(), 1);
}

void tst_ShownValues::shownDisplaysTakeOnlyChanges()
{
    QWidget window;
    auto *field = new QLineEdit(QStringLiteral("0"), &window);
    auto *bar = new QProgressBar(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ShownValues values;
    QSignalSpy texts(field, &QLineEdit::textChanged);
    QSignalSpy bars(bar, &QProgressBar::valueChanged);

    values.setText(field, QStringLiteral("12"));
    values.setValue(bar, 12);
    QCOMPARE(field->text(), QStringLiteral("12"));
    QCOMPARE(bar->value(), 12);
    values.setText(field, QStringLiteral("12"));
    values.setValue(bar, 12);
    QCOMPARE(texts.count(), 1);
    QCOMPARE(bars.count(), 1);
}

QTEST_MAIN(tst_ShownValues)
#include "tst_shown_values.moc"
