/*
 * Types, deletes and picks in a visible, focused list of twenty entries and checks three things
 * together: the text in the field, the selected index, and how often changed() was raised. An
 * index of -1 means that the field's text belongs to no entry. Each test gets a new list standing
 * at the first entry. Where only the last action is of interest, the spy is created after the
 * typing that prepares it, so the changes from that typing are not counted.
 */
#include "controls/combo_list.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The editable list: inline completion, the selected entry as the one the field holds, and
// changed() for the user's actions only.
class tst_ComboList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typedTextSelectsTheEntryItCompletesTo_data();
    void typedTextSelectsTheEntryItCompletesTo();
    void changeComesAfterTheCompletion_data();
    void changeComesAfterTheCompletion();
    void finishingTheTypingRaisesNothingMore_data();
    void finishingTheTypingRaisesNothingMore();
    void deletingTheCompletedPartSelectsNone();
    void typingWithinTheTextCompletesNothing();
    void arrowKeysGoOnFromTheTypedEntry();
    void pickingWithKeyboardRaisesChangedOnce();
    void pickingFromDropDownRaisesChangedOnce();
    void setItemIndexRaisesNothing_data();
    void setItemIndexRaisesNothing();

private:
    std::unique_ptr<ComboList> m_list;
};

void tst_ComboList::init()
{
    m_list = std::make_unique<ComboList>();
    // An entry's index is its number less one: COM12 is at 11. COM1 and COM2 are entries and also
    // the beginnings of later ones, COM10 to COM19 and COM20, so completion has several candidates
    // to choose from.
    for (int n = 1; n <= 20; ++n)
        m_list->addItem(QStringLiteral("COM%1").arg(n));
    m_list->setItemIndex(0);
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    // Keys and focus changes need an active window. The window system may grant activation only
    // after a while, so the focus is waited for rather than checked once.
    m_list->activateWindow();
    m_list->setFocus();
    QTRY_VERIFY(m_list->hasFocus());
}

void tst_ComboList::cleanup()
{
    m_list.reset();
}

void tst_ComboList::typedTextSelectsTheEntryItCompletesTo_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("index");
    QTest::newRow("whole entry") << "COM12"
                                 << "COM12" << 11;
    QTest::newRow("prefix completes to first entry") << "COM"
                                                     << "COM1" << 0;
    // Both COM2 at index 1 and COM20 at index 19 begin with this text; the first one must win,
    // which leaves the field as typed.
    QTest::newRow("prefix of a later entry") << "COM2"
                                             << "COM2" << 1;
    QTest::newRow("lower case completes to the entry's own case") << "com7"
                                                                  << "COM7" << 6;
    QTest::newRow("mixed case prefix") << "cOm"
                                       << "COM1" << 0;
    // COM2 still matches, but the last 1 leads past every entry: the text stays as typed and the
    // selection falls back to none.
    QTest::newRow("no entry begins with it") << "COM21"
                                             << "COM21" << -1;
    QTest::newRow("foreign text") << "ttyUSB0"
                                  << "ttyUSB0" << -1;
}

void tst_ComboList::typedTextSelectsTheEntryItCompletesTo()
{
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(int, index);
    QSignalSpy spy(m_list.get(), &ComboList::changed);
    QVERIFY(spy.isValid());
    // The field holds COM1 from init(). With all of it selected, the first key replaces it instead
    // of adding to it.
    m_list->lineEdit()->selectAll();
    QTest::keyClicks(m_list.get(), typed);
    QCOMPARE(m_list->currentText(), field);
    QCOMPARE(m_list->itemIndex(), index);
    // One change per typed character.
    QCOMPARE(spy.count(), typed.size());
}

void tst_ComboList::changeComesAfterTheCompletion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("intoField");
    QTest::addColumn<QList<int>>("selected");
    // One index per key: C, CO, COM and COM1 all complete to COM1, index 0, and only the final 2
    // moves the selection to COM12, index 11.
    QTest::newRow("entry, keys to the list") << "COM12" << false << QList<int> { 0, 0, 0, 0, 11 };
    QTest::newRow("entry, keys to the field") << "COM12" << true << QList<int> { 0, 0, 0, 0, 11 };
    QTest::newRow("lower case, keys to the field") << "com2" << true << QList<int> { 0, 0, 0, 1 };
    QTest::newRow("past the last entry") << "COM21" << true << QList<int> { 0, 0, 0, 1, -1 };
    QTest::newRow("no entry at all") << "x" << false << QList<int> { -1 };
}

void tst_ComboList::changeComesAfterTheCompletion()
{
    QFETCH(QString, typed);
    QFETCH(bool, intoField);
    QFETCH(QList<int>, selected);
    // What a handler finds when the change reaches it.
    QList<int> seen;
    QStringList fields;
    // The handler runs inside the emission, so it records the state at that very moment. A change
    // raised before the completion was done would show an old index or a half-typed text here,
    // though the final state would look right.
    connect(m_list.get(), &ComboList::changed, this, [&] {
        seen.append(m_list->itemIndex());
        fields.append(m_list->currentText());
    });
    m_list->lineEdit()->selectAll();
    // The two arms have different pointer types, so one is cast to QWidget * to give the
    // expression a common type. Keys must work alike whether sent to the list or to its field.
    QWidget *target = intoField ? static_cast<QWidget *>(m_list->lineEdit()) : m_list.get();
    QTest::keyClicks(target, typed);
    QCOMPARE(seen, selected);
    for (int i = 0; i < seen.size(); ++i) {
        // With an entry selected, the field must already hold that entry's whole text; with -1
        // there is no entry to compare with.
        if (seen[i] >= 0)
            QCOMPARE(fields[i], m_list->itemText(seen[i]));
    }
}

void tst_ComboList::finishingTheTypingRaisesNothingMore_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("focusOut");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("index");
    QTest::newRow("Return after a whole entry") << "COM5" << false << "COM5" << 4;
    QTest::newRow("Return after a completed prefix") << "COM" << false << "COM1" << 0;
    QTest::newRow("Return after a lower case entry") << "com9" << false << "COM9" << 8;
    QTest::newRow("focus out after a completed prefix") << "COM1" << true << "COM1" << 0;
    QTest::newRow("focus out after text of no entry") << "xyz" << true << "xyz" << -1;
}

void tst_ComboList::finishingTheTypingRaisesNothingMore()
{
    QFETCH(QString, typed);
    QFETCH(bool, focusOut);
    QFETCH(QString, field);
    QFETCH(int, index);
    m_list->lineEdit()->selectAll();
    QTest::keyClicks(m_list.get(), typed);
    // Created after the typing, so it counts only what Return or the loss of focus adds.
    QSignalSpy spy(m_list.get(), &ComboList::changed);
    QVERIFY(spy.isValid());
    if (focusOut)
        m_list->clearFocus();
    else
        QTest::keyClick(m_list.get(), Qt::Key_Return);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(m_list->currentText(), field);
    QCOMPARE(m_list->itemIndex(), index);
}

void tst_ComboList::deletingTheCompletedPartSelectsNone()
{
    m_list->lineEdit()->selectAll();
    QTest::keyClicks(m_list.get(), QStringLiteral("COM"));
    // The completed part stays selected, so the next key replaces or deletes it. Backspace here
    // removes just the 1 and leaves the three typed letters.
    QCOMPARE(m_list->lineEdit()->selectedText(), QStringLiteral("1"));
    QSignalSpy spy(m_list.get(), &ComboList::changed);
    QVERIFY(spy.isValid());
    // Deleting completes nothing again, or the completed part could never be taken back.
    QTest::keyClick(m_list.get(), Qt::Key_Backspace);
    QCOMPARE(m_list->currentText(), QStringLiteral("COM"));
    QCOMPARE(m_list->itemIndex(), -1);
    // Taking text back is a user action as well, so it raises changed() once, with no entry
    // selected.
    QCOMPARE(spy.count(), 1);
}

void tst_ComboList::typingWithinTheTextCompletesNothing()
{
    m_list->lineEdit()->selectAll();
    // C completes to COM1 with OM1 selected; M then replaces that selection, and as no entry
    // begins with CM, nothing is added.
    QTest::keyClicks(m_list.get(), QStringLiteral("CM"));
    QCOMPARE(m_list->currentText(), QStringLiteral("CM"));
    QTest::keyClick(m_list.get(), Qt::Key_Left);
    // Mending a typo inside the text: the user is not at the end, where completion helps.
    QTest::keyClicks(m_list.get(), QStringLiteral("O"));
    QCOMPARE(m_list->currentText(), QStringLiteral("COM"));
    // The O went in between C and M, so the cursor stands at 2, not at the end. COM would complete
    // to COM1 there, but here the index stays at -1.
    QCOMPARE(m_list->lineEdit()->cursorPosition(), 2);
    QCOMPARE(m_list->itemIndex(), -1);
}

void tst_ComboList::arrowKeysGoOnFromTheTypedEntry()
{
    m_list->lineEdit()->selectAll();
    QTest::keyClicks(m_list.get(), QStringLiteral("COM5"));
    QSignalSpy spy(m_list.get(), &ComboList::changed);
    QVERIFY(spy.isValid());
    QTest::keyClick(m_list.get(), Qt::Key_Down);
    // COM5 is index 4, so Down leads to 5. Had the typing changed only the text and not the
    // selection, Down would have gone from 0 to 1.
    QCOMPARE(m_list->itemIndex(), 5);
    QCOMPARE(m_list->currentText(), QStringLiteral("COM6"));
    QCOMPARE(spy.count(), 1);
}

void tst_ComboList::pickingWithKeyboardRaisesChangedOnce()
{
    QSignalSpy spy(m_list.get(), &ComboList::changed);
    QVERIFY(spy.isValid());
    QTest::keyClick(m_list.get(), Qt::Key_Down);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(m_list->itemIndex(), 1);
    QCOMPARE(m_list->currentText(), QStringLiteral("COM2"));
}

void tst_ComboList::pickingFromDropDownRaisesChangedOnce()
{
    QSignalSpy spy(m_list.get(), &ComboList::changed);
    QVERIFY(spy.isValid());
    m_list->showPopup();
    QAbstractItemView *popup = m_list->view();
    QTRY_VERIFY(popup->isVisible());
    const QModelIndex entry = popup->model()->index(4, 0);
    // An entry that is scrolled out of view has no usable rectangle to click, so this comes before
    // visualRect().
    popup->scrollTo(entry);
    const QPoint at = popup->visualRect(entry).center();
    // visualRect() is in the viewport's coordinates, so the click goes to the viewport and not to
    // the view around it.
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(!popup->isVisible());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(m_list->itemIndex(), 4);
    QCOMPARE(m_list->currentText(), QStringLiteral("COM5"));
}

void tst_ComboList::setItemIndexRaisesNothing_data()
{
    QTest::addColumn<QString>("typedBefore");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("field");
    QTest::newRow("another entry") << QString() << 9 << "COM10";
    // The text xy deselects the entry that init() had chosen, so setting index 0 again has to
    // bring back both the selection and the field's text.
    QTest::newRow("the same entry after typing") << "xy" << 0 << "COM1";
    // Selecting none also empties the field, which held COM1.
    QTest::newRow("none") << QString() << -1 << "";
}

void tst_ComboList::setItemIndexRaisesNothing()
{
    QFETCH(QString, typedBefore);
    QFETCH(int, index);
    QFETCH(QString, field);
    if (!typedBefore.isEmpty()) {
        m_list->lineEdit()->selectAll();
        QTest::keyClicks(m_list.get(), typedBefore);
        // Makes sure the typing really left no entry selected; otherwise setting index 0 would
        // prove nothing.
        QCOMPARE(m_list->itemIndex(), -1);
    }
    QSignalSpy spy(m_list.get(), &ComboList::changed);
    QVERIFY(spy.isValid());
    m_list->setItemIndex(index);
    QCOMPARE(m_list->itemIndex(), index);
    QCOMPARE(m_list->currentText(), field);
    QCOMPARE(spy.count(), 0);
}

QTEST_MAIN(tst_ComboList)
#include "tst_combo_list.moc"
