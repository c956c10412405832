/*
 * Drives a TLedCheck as a user, a program and a screen reader would, and checks what it reports
 * and what it paints. Qt Test runs a slot with a _data() partner once per row of that partner's
 * table, and each run builds its own lamp, so no state carries over. isChecked() and
 * checkedChanged are checked right after setChecked(), whereas the painted square and the
 * accessible state follow at the end of a frame; the tests for those show the lamp, wait until it
 * is exposed and then wait for the result.
 */
#include "controls/led_check.h"

#include "link/frame_clock.h"
#include "support/paint_counter.h"

#include <QAccessible>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The lamp: only code lights it, and it tells about real changes only.
class tst_LedCheck : public QObject
{
    Q_OBJECT

private slots:
    void clicksChangeNothing_data();
    void clicksChangeNothing();
    void checkedChangedOnlyOnRealChange_data();
    void checkedChangedOnlyOnRealChange();
    void captionIsTheAccessibleName();
    void assistiveToolsLearnTheShownState_data();
    void assistiveToolsLearnTheShownState();
    void lampShowsItsStateOnScreen_data();
    void lampShowsItsStateOnScreen();
    void changeBackWithinAFrameDoesNotRepaint_data();
    void changeBackWithinAFrameDoesNotRepaint();
};

// The test fetches these columns by name at run time, so names and types must match its QFETCH
// lines.
void tst_LedCheck::clicksChangeNothing_data()
{
    QTest::addColumn<bool>("lit");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("unlit, left") << false << Qt::LeftButton;
    QTest::newRow("lit, left") << true << Qt::LeftButton;
    QTest::newRow("lit, right") << true << Qt::RightButton;
}

void tst_LedCheck::clicksChangeNothing()
{
    QFETCH(bool, lit);
    QFETCH(Qt::MouseButton, button);
    TLedCheck lamp(QStringLiteral("Comport"));
    lamp.resize(65, 18);
    lamp.setChecked(lit);
    lamp.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lamp));
    // Made after setChecked(lit), so that setting up a lit row does not count as a change.
    QSignalSpy spy(&lamp, &TLedCheck::checkedChanged);
    QVERIFY(spy.isValid());

    // In a lamp of 65 by 18, (8, 9) is on the LED, where the colour tests sample too, and (40, 9)
    // is to the right of it.
    for (const QPoint at : { QPoint(8, 9), QPoint(40, 9) }) {
        QTest::mouseClick(&lamp, button, {}, at);
        QTest::mouseDClick(&lamp, button, {}, at);
    }
    QTest::keyClick(&lamp, Qt::Key_Space);
    QCOMPARE(lamp.isChecked(), lit);
    // Two toggles would leave isChecked() as it was; the signal count still shows them.
    QCOMPARE(spy.count(), 0);
}

void tst_LedCheck::checkedChangedOnlyOnRealChange_data()
{
    QTest::addColumn<bool>("from");
    QTest::addColumn<bool>("to");
    QTest::addColumn<int>("raised");
    QTest::newRow("unlit stays unlit") << false << false << 0;
    QTest::newRow("lit stays lit") << true << true << 0;
    QTest::newRow("unlit to lit") << false << true << 1;
    QTest::newRow("lit to unlit") << true << false << 1;
}

void tst_LedCheck::checkedChangedOnlyOnRealChange()
{
    QFETCH(bool, from);
    QFETCH(bool, to);
    QFETCH(int, raised);
    TLedCheck lamp(QStringLiteral("TxD"));
    lamp.setChecked(from);
    QSignalSpy spy(&lamp, &TLedCheck::checkedChanged);
    QVERIFY(spy.isValid());
    lamp.setChecked(to);
    QCOMPARE(lamp.isChecked(), to);
    QCOMPARE(spy.count(), raised);
    // Rows that expect no signal leave the spy empty, and at(0) must not index an empty list.
    if (raised > 0)
        QCOMPARE(spy.at(0).at(0).toBool(), to);
}

void tst_LedCheck::captionIsTheAccessibleName()
{
    TLedCheck lamp(QStringLiteral("RxD"));
    QCOMPARE(lamp.accessibleName(), QStringLiteral("RxD"));
    lamp.setCaption(QStringLiteral("Comport"));
    QCOMPARE(lamp.caption(), QStringLiteral("Comport"));
    QCOMPARE(lamp.accessibleName(), QStringLiteral("Comport"));
    // The caption must fit beside the LED in the lamp's place on the window.
    QVERIFY(lamp.sizeHint().width() <= 65);
}

void tst_LedCheck::assistiveToolsLearnTheShownState_data()
{
    QTest::addColumn<QList<bool>>("changes");
    QTest::newRow("lit") << QList<bool> { true };
    QTest::newRow("lit and out within a frame") << QList<bool> { true, false };
    QTest::newRow("lit, out, lit within a frame") << QList<bool> { true, false, true };
}

void tst_LedCheck::assistiveToolsLearnTheShownState()
{
    QFETCH(QList<bool>, changes);
    TLedCheck lamp(QStringLiteral("Comport"));
    lamp.resize(65, 18);
    lamp.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lamp));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&lamp);
    QVERIFY(iface);
    // A screen reader tells a lamp as a check box that the user cannot change.
    QCOMPARE(iface->role(), QAccessible::CheckBox);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Comport"));
    QVERIFY(iface->state().checkable);
    QVERIFY(iface->state().readOnly);
    QVERIFY(!iface->state().focusable);
    QVERIFY(!iface->state().checked);

    QSignalSpy frames(FrameClock::instance(), &FrameClock::publish);
    QVERIFY(frames.isValid());
    // The event loop does not run between these calls, so the lamp gets no chance to show a state
    // in between.
    for (const bool lit : changes)
        lamp.setChecked(lit);
    // Until the frame ends the square shows what it showed, and so does the state.
    QVERIFY(!iface->state().checked);
    // A change is shown in the first frame, however late it comes.
    QTRY_VERIFY(!frames.isEmpty());
    QCOMPARE(iface->state().checked, changes.last());
}

void tst_LedCheck::lampShowsItsStateOnScreen_data()
{
    QTest::addColumn<bool>("lit");
    QTest::newRow("lit: lime") << true;
    QTest::newRow("unlit again: dark green") << false;
}

void tst_LedCheck::lampShowsItsStateOnScreen()
{
    QFETCH(bool, lit);
    TLedCheck lamp(QStringLiteral("TxD"));
    lamp.resize(65, 18);
    // Starts in the opposite state, so that the colour awaited below has to come from the later
    // change.
    lamp.setChecked(!lit);
    lamp.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lamp));
    const auto onScreen = [&lamp] {
        return lamp.screen()
            ->grabWindow(lamp.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto repainted
        = [&lamp] { return lamp.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // The old state must be on screen first; otherwise a late first paint could already show the
    // new colour, and the test would pass without a repaint.
    QTRY_VERIFY(onScreen() == repainted());

    // A lamp that blinks for every line must show each change, not only the next full paint;
    // it does so at the end of the frame.
    lamp.setChecked(lit);
    const QColor shown = lit ? QColor(0x00, 0xFF, 0x00) : QColor(0x00, 0x55, 0x00);
    QTRY_COMPARE(onScreen().pixelColor(8, lamp.height() / 2), shown);
    QVERIFY(onScreen() == repainted());
}

// The lamp starts lit, so the last value decides: false, true ends lit and needs no paint; false,
// true, false ends dark and needs one paint, not three.
void tst_LedCheck::changeBackWithinAFrameDoesNotRepaint_data()
{
    QTest::addColumn<QList<bool>>("changes");
    QTest::addColumn<int>("paints");
    QTest::newRow("out and lit again") << QList<bool> { false, true } << 0;
    QTest::newRow("out") << QList<bool> { false } << 1;
    QTest::newRow("out, lit, out") << QList<bool> { false, true, false } << 1;
}

void tst_LedCheck::changeBackWithinAFrameDoesNotRepaint()
{
    QFETCH(QList<bool>, changes);
    QFETCH(int, paints);
    TLedCheck lamp(QStringLiteral("TxD"));
    lamp.resize(65, 18);
    lamp.setChecked(true);
    lamp.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lamp));
    // grab() makes the lamp paint, so the colour is read before the counter exists and again only
    // after the count is compared.
    const auto lampColour = [&lamp] { return lamp.grab().toImage().pixelColor(8, 9); };
    QTRY_COMPARE(lampColour(), QColor(0x00, 0xFF, 0x00));
    PaintCounter counter(&lamp);

    for (const bool lit : changes)
        lamp.setChecked(lit);
    // Two frames and more: the change, if any, is painted in the first, or later where the
    // machine kept the thread from running.
    QTest::qWait(3 * Quorlin::FrameMs);
    // A late paint can be waited for, a missing one cannot: rows that expect 0 rely on the fixed
    // wait above and the plain compare below.
    if (paints > 0)
        QTRY_COMPARE(counter.paints(), qsizetype(paints));
    QCOMPARE(counter.paints(), qsizetype(paints));
    QCOMPARE(lampColour(), changes.last() ? QColor(0x00, 0xFF, 0x00) : QColor(0x00, 0x55, 0x00));
}

// Supplies the QApplication that widgets need. The .moc is included because the Q_OBJECT class is
// declared in this source file.
QTEST_MAIN(tst_LedCheck)
#include "tst_led_check.moc"
