/*
 * Drives a real, visible row of bit boxes with mouse events, status setters and accessibility
 * calls, and compares what it reports with what it shows. A new row is built before each test run
 * and destroyed after it, so no status carries over. Signals are recorded by a spy created after
 * the statuses are prepared. Positions are taken from boxRect() rather than written as pixels, so
 * the tests follow the row's own geometry, and boxAt() is checked as its inverse.
 */
#include "controls/box_line.h"

#include "dio/register_bits.h"

#include <QAccessible>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The bit row: which presses raise clicked() and with what, where the boxes stand, and that
// the row never changes a box by itself.
class tst_BoxLine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void boxesRunFromBox7AtLeftToBox0AtRight();
    void pressRaisesAtPressNotAtRelease_data();
    void pressRaisesAtPressNotAtRelease();
    void eachPressOfADoubleClickRaises();
    void pressOutsideTheBoxesRaisesNothing_data();
    void pressOutsideTheBoxesRaisesNothing();
    void stateIsTheStatusAtPressAndRowKeepsIt_data();
    void stateIsTheStatusAtPressAndRowKeepsIt();
    void statusFromCodeRaisesNothing();
    void newStatusesReachTheScreen_data();
    void newStatusesReachTheScreen();
    void assistiveToolsSeeEachBoxAsACheckBox_data();
    void assistiveToolsSeeEachBoxAsACheckBox();
    void toggleActionPressesTheBox_data();
    void toggleActionPressesTheBox();

private:
    std::unique_ptr<TBoxLine> m_row;
};

void tst_BoxLine::init()
{
    // Runs before every data row, not just once per test function. The row must be on screen
    // before a test goes on, since the tests that grab the screen or ask for global positions
    // depend on an exposed window.
    m_row = std::make_unique<TBoxLine>();
    m_row->resize(153, 49);
    m_row->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_row.get()));
}

void tst_BoxLine::cleanup()
{
    m_row.reset();
}

void tst_BoxLine::boxesRunFromBox7AtLeftToBox0AtRight()
{
    const QRect all = m_row->rect();
    for (int box = 0; box < TBoxLine::BoxCount; ++box) {
        const QRect square = m_row->boxRect(box);
        QCOMPARE(square.size(), QSize(TBoxLine::BoxSize, TBoxLine::BoxSize));
        QVERIFY2(all.contains(square), qPrintable(QStringLiteral("box %1 is clipped").arg(box)));
        QCOMPARE(m_row->boxAt(square.center()), box);
        // Numbers rise towards the left, so box - 1 is the neighbour on the right, and box 0 has
        // none.
        if (box > 0) {
            const QRect right = m_row->boxRect(box - 1);
            // QRect::right() is the last column inside the box, hence the extra - 1: a box ending
            // at column 20 with its neighbour starting at 23 has a gap of 2, columns 21 and 22.
            QCOMPARE(right.left() - square.right() - 1, TBoxLine::BoxGap);
            QCOMPARE(right.top(), square.top());
        }
    }
    // The bit numbers stand beneath the boxes and must fit into the row too.
    QVERIFY(m_row->boxRect(0).bottom() + 12 < all.bottom());
}

void tst_BoxLine::pressRaisesAtPressNotAtRelease_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("box");
    QTest::newRow("left on box 0") << Qt::LeftButton << 0;
    QTest::newRow("right on box 7") << Qt::RightButton << 7;
    QTest::newRow("middle on box 3") << Qt::MiddleButton << 3;
}

void tst_BoxLine::pressRaisesAtPressNotAtRelease()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, box);
    QSignalSpy spy(m_row.get(), &TBoxLine::clicked);
    QVERIFY(spy.isValid());

    const QPoint at = m_row->boxRect(box).center();
    QTest::mousePress(m_row.get(), button, {}, at);
    // Counted between press and release: a row that raised clicked() only at the release would
    // still be at 0 here.
    QCOMPARE(spy.count(), 1);
    // The signal's arguments are the row itself, the box number and the box's status, in this
    // order; the other tests read them by the same positions.
    QCOMPARE(spy.at(0).at(0).value<TBoxLine *>(), m_row.get());
    QCOMPARE(spy.at(0).at(1).toInt(), box);
    QTest::mouseRelease(m_row.get(), button, {}, at);
    QCOMPARE(spy.count(), 1);
}

void tst_BoxLine::eachPressOfADoubleClickRaises()
{
    QSignalSpy spy(m_row.get(), &TBoxLine::clicked);
    QVERIFY(spy.isValid());
    const QPoint at = m_row->boxRect(5).center();
    // A double click as Qt delivers it: press, release, then the second press as a
    // double-click event, release.
    QTest::mouseClick(m_row.get(), Qt::LeftButton, {}, at);
    // sendEvent() delivers at once and does not take ownership, so the event can live on the
    // stack. The event type alone makes this a double click; the system's double-click interval
    // plays no part.
    QMouseEvent second(QEvent::MouseButtonDblClick, at, m_row->mapToGlobal(at), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_row.get(), &second);
    QTest::mouseRelease(m_row.get(), Qt::LeftButton, {}, at);
    QCOMPARE(spy.count(), 2);
    for (const QList<QVariant> &event : spy)
        QCOMPARE(event.at(1).toInt(), 5);
}

void tst_BoxLine::pressOutsideTheBoxesRaisesNothing_data()
{
    // A box covers offsets 0 to BoxSize - 1 in both directions, so -1 and BoxSize are the nearest
    // points outside it. A comparison that is off by one in boxAt() shows up in these rows.
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<int>("box");
    // Offsets from the top-left corner of a box.
    QTest::newRow("first pixel of gap right of box 7") << QPoint(TBoxLine::BoxSize, 7) << 7;
    QTest::newRow("gap right of box 7") << QPoint(TBoxLine::BoxSize + 1, 7) << 7;
    QTest::newRow("last pixel of gap left of box 0") << QPoint(-1, 7) << 0;
    QTest::newRow("just below box 2") << QPoint(7, TBoxLine::BoxSize) << 2;
    QTest::newRow("on the bit number below box 2") << QPoint(7, TBoxLine::BoxSize + 5) << 2;
    QTest::newRow("just above box 4") << QPoint(7, -1) << 4;
    QTest::newRow("left of box 7") << QPoint(-2, 7) << 7;
    QTest::newRow("right of box 0") << QPoint(TBoxLine::BoxSize + 1, 7) << 0;
}

void tst_BoxLine::pressOutsideTheBoxesRaisesNothing()
{
    QFETCH(QPoint, offset);
    QFETCH(int, box);
    QSignalSpy spy(m_row.get(), &TBoxLine::clicked);
    QVERIFY(spy.isValid());
    const QPoint at = m_row->boxRect(box).topLeft() + offset;
    // -1 stands for no box. Checking it before the press tells a wrong hit test apart from a wrong
    // reaction to the press.
    QCOMPARE(m_row->boxAt(at), -1);
    QTest::mousePress(m_row.get(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(m_row.get(), Qt::LeftButton, {}, at);
    QCOMPARE(spy.count(), 0);
}

void tst_BoxLine::stateIsTheStatusAtPressAndRowKeepsIt_data()
{
    QTest::addColumn<bool>("on");
    QTest::newRow("box off") << false;
    QTest::newRow("box on") << true;
}

void tst_BoxLine::stateIsTheStatusAtPressAndRowKeepsIt()
{
    QFETCH(bool, on);
    m_row->setStatus(6, on);
    QSignalSpy spy(m_row.get(), &TBoxLine::clicked);
    QVERIFY(spy.isValid());
    // Two clicks: a row that toggled by itself would report the opposite state the second time.
    QTest::mouseClick(m_row.get(), Qt::LeftButton, {}, m_row->boxRect(6).center());
    QTest::mouseClick(m_row.get(), Qt::LeftButton, {}, m_row->boxRect(6).center());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(2).toBool(), on);
    QCOMPARE(spy.at(1).at(2).toBool(), on);
    // Also covers the boxes nobody touched: they must still be off, as they are in a new row.
    for (int box = 0; box < TBoxLine::BoxCount; ++box)
        QCOMPARE(m_row->status(box), box == 6 && on);
}

void tst_BoxLine::statusFromCodeRaisesNothing()
{
    QSignalSpy spy(m_row.get(), &TBoxLine::clicked);
    QVERIFY(spy.isValid());
    for (int box = 0; box < TBoxLine::BoxCount; ++box)
        m_row->setStatus(box, box % 2 == 1);
    m_row->setStatus(3, false);
    // Gives a signal that was queued rather than raised directly the chance to arrive before the
    // count.
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
    // The description reads like the row, box 7 first. The loop turns on 7, 5, 3 and 1, then box 3
    // goes off, which leaves 7, 5 and 1: 10100010.
    QCOMPARE(m_row->accessibleDescription(), QStringLiteral("10100010"));
    QVERIFY(!m_row->status(3));
    QVERIFY(m_row->status(7));
}

void tst_BoxLine::newStatusesReachTheScreen_data()
{
    QTest::addColumn<bool>("whole");
    QTest::addColumn<quint8>("value");
    // 0x8F is 10001111, so boxes 7 and 3 to 0 end on while 6 to 4 end off; one value tests both
    // directions of change.
    QTest::newRow("boxes one by one") << false << quint8(0x8F);
    QTest::newRow("a register answer, all boxes at once") << true << quint8(0x8F);
    QTest::newRow("an answer of zero after ones") << true << quint8(0x00);
}

void tst_BoxLine::newStatusesReachTheScreen()
{
    QFETCH(bool, whole);
    QFETCH(quint8, value);
    // Reads the pixels now on the screen, while repainted() below makes the widget paint itself
    // afresh. They differ as long as a changed box has not been redrawn. Both are converted to one
    // format because QImage compares formats as well as pixels.
    const auto onScreen = [this] {
        return m_row->screen()
            ->grabWindow(m_row->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto repainted
        = [this] { return m_row->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // Starting from the complement makes every box change: 0x8F is preceded by 0x70. The ~ works
    // on int, so the cast cuts the result back to eight bits.
    m_row->setStatuses(Quorlin::byteToBits(quint8(~value)));
    // Painting happens later, from the event loop, hence the retry. The old state must have
    // reached the screen before the change, or its pending repaint could cover up a missing one.
    QTRY_VERIFY(onScreen() == repainted());

    if (whole) {
        m_row->setStatuses(Quorlin::byteToBits(value));
    } else {
        for (int box = 0; box < TBoxLine::BoxCount; ++box)
            m_row->setStatus(box, (value >> box) & 1);
    }
    // What the screen shows is what painting the whole row gives: every changed box has
    // been repainted.
    QTRY_VERIFY(onScreen() == repainted());
    // A box that is on shows its "1" in red, one that is off its "0" in blue.
    const QImage shown = onScreen();
    for (int box = 0; box < TBoxLine::BoxCount; ++box) {
        const QRect square = m_row->boxRect(box);
        int red = 0;
        int blue = 0;
        // bottom() and right() are the last pixels inside the box, so both loops include them.
        for (int y = square.top(); y <= square.bottom(); ++y) {
            for (int x = square.left(); x <= square.right(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                // Each true comparison adds 1. Only clearly coloured pixels count; pale shades at
                // the edges of a smoothed digit may count as neither, which is why one clear pixel
                // is enough below.
                red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
                blue += c.blue() > 150 && c.red() < 100 && c.green() < 100;
            }
        }
        const bool on = (value >> box) & 1;
        // The absence of the other colour matters as much: a leftover of the previous digit fails
        // the box even when the new one has been drawn.
        QVERIFY2(on ? red > 0 && blue == 0 : blue > 0 && red == 0,
            qPrintable(
                QStringLiteral("box %1: %2 red, %3 blue pixels").arg(box).arg(red).arg(blue)));
    }
}

void tst_BoxLine::assistiveToolsSeeEachBoxAsACheckBox_data()
{
    QTest::addColumn<bool>("whole");
    QTest::addColumn<quint8>("value");
    QTest::newRow("all off") << true << quint8(0x00);
    QTest::newRow("a register answer") << true << quint8(0xA2);
    QTest::newRow("boxes set one by one") << false << quint8(0x8F);
}

void tst_BoxLine::assistiveToolsSeeEachBoxAsACheckBox()
{
    QFETCH(bool, whole);
    QFETCH(quint8, value);
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(m_row.get());
    QVERIFY(row);
    // Asked before the change: what a screen reader holds must follow it.
    QCOMPARE(row->childCount(), TBoxLine::BoxCount);
    // Fetched before the statuses change and compared afterwards, so a tool that keeps the
    // interface need not ask for it again.
    QAccessibleInterface *first = row->child(0);
    QVERIFY(first);
    const std::array<bool, TBoxLine::BoxCount> bits = Quorlin::byteToBits(value);
    if (whole) {
        m_row->setStatuses(bits);
    } else {
        for (int box = 0; box < TBoxLine::BoxCount; ++box)
            m_row->setStatus(box, bits[box]);
    }

    QCOMPARE(row->child(0), first);
    // From left to right, as the row shows them: box 7 first.
    for (int index = 0; index < TBoxLine::BoxCount; ++index) {
        // Child order is the reverse of the box numbers: index 0 is box 7, index 2 is box 5, index
        // 7 is box 0.
        const int box = TBoxLine::BoxCount - 1 - index;
        QAccessibleInterface *child = row->child(index);
        QVERIFY(child);
        QCOMPARE(child->parent(), row);
        QCOMPARE(row->indexOfChild(child), index);
        QCOMPARE(child->role(), QAccessible::CheckBox);
        QCOMPARE(child->text(QAccessible::Name), QStringLiteral("Bit %1").arg(box));
        QVERIFY(child->state().checkable);
        // checked is a one-bit field, so it is converted to bool to match the type of the expected
        // value.
        QCOMPARE(bool(child->state().checked), bits[box]);
        const QRect square = m_row->boxRect(box);
        // Accessibility works in screen coordinates, so the box's corner is mapped before the
        // comparison, and childAt() below is given a mapped point too.
        QCOMPARE(child->rect(), QRect(m_row->mapToGlobal(square.topLeft()), square.size()));
        const QPoint centre = m_row->mapToGlobal(square.center());
        QCOMPARE(row->childAt(centre.x(), centre.y()), child);
    }
}

void tst_BoxLine::toggleActionPressesTheBox_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("inView");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("presses");
    QTest::newRow("box 7, off") << 7 << false << true << true << 1;
    QTest::newRow("box 0, on") << 0 << true << true << true << 1;
    // A row out of view, on a port page not shown, holds the bits of its last read: a mouse
    // cannot press it, and neither can an assistive tool.
    QTest::newRow("row out of view") << 3 << true << false << true << 0;
    QTest::newRow("row disabled") << 3 << false << true << false << 0;
}

void tst_BoxLine::toggleActionPressesTheBox()
{
    QFETCH(int, box);
    QFETCH(bool, on);
    QFETCH(bool, inView);
    QFETCH(bool, enabled);
    QFETCH(int, presses);
    m_row->setStatus(box, on);
    // init() has already shown the row, so true changes nothing here and false hides it. Hiding
    // and disabling come after setStatus(), so the box holds its status when the action arrives.
    m_row->setVisible(inView);
    m_row->setEnabled(enabled);
    QSignalSpy spy(m_row.get(), &TBoxLine::clicked);
    QVERIFY(spy.isValid());
    // The same reversal as in the test above: box 7 is child 0 and box 0 is child 7.
    QAccessibleInterface *child
        = QAccessible::queryAccessibleInterface(m_row.get())->child(TBoxLine::BoxCount - 1 - box);
    QVERIFY(child);
    QAccessibleActionInterface *actions = child->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), QStringList { QAccessibleActionInterface::toggleAction() });
    // Called for a hidden or disabled row as well; it is then up to the action to do nothing.
    actions->doAction(QAccessibleActionInterface::toggleAction());
    // A press like that of a mouse button: the handler toggles, the row itself does not.
    QCOMPARE(spy.count(), presses);
    QCOMPARE(m_row->status(box), on);
    // Without a press the spy is empty, and spy.at(0) below would be out of range.
    if (presses == 0)
        return;
    QCOMPARE(spy.at(0).at(0).value<TBoxLine *>(), m_row.get());
    QCOMPARE(spy.at(0).at(1).toInt(), box);
    QCOMPARE(spy.at(0).at(2).toBool(), on);
}

QTEST_MAIN(tst_BoxLine)
#include "tst_box_line.moc"
