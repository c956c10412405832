// The window "ADC-Verlauf" on the main window against a pseudo-terminal: the context menus
// that open it, the answers it records and draws, the CSV file it writes, pausing, and that
// closing it ends the record.

#include "support/form_fixture.h"
#include "support/require_pty.h"
#include "support/test_files.h"
#include "ui/adc_history_window.h"
#include "ui/main_pages.h"

#include "controls/combo_list.h"
#include "controls/led_check.h"
#include "controls/trace_plot.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <memory>

using namespace Quorlin;

using Lines = QList<QByteArray>;
using Values = QList<QList<int>>;

namespace {

// pickFromMenu() compares this with each entry's text by ==, so it has to match the program's menu
// character for character, the single ellipsis sign included. With any other text nothing is
// triggered and no window opens.
const QString HistoryEntry = QStringLiteral("Verlauf anzeigen…");

// The condition is tried again and again while events are processed, so serial data, timers and
// repaints go on during the wait. It gives false once 5 seconds have passed without the condition
// holding.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 5000);
}

// The texts of a menu's entries, separators left out.
QStringList entryTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        // Leaving separators out lets a test expect a field's standard entries followed by
        // HistoryEntry, whether or not a separator stands between them.
        if (!action->isSeparator())
            texts.append(action->text());
    }
    return texts;
}

} // namespace

// Each test starts from what init() sets up: the port open on the pseudo-terminal and the page
// "ADC" shown. check() switches channels on or off, openHistory() goes through a real context
// menu, and answer() plays the board and returns once the link has reported the lines. Results are
// then read in three places: the window's history, its CSV file and its plot. History and file can
// be checked right after answer(), whereas the plot takes in points later and has to be waited
// for.
class tst_AdcHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void contextMenusOfferTheHistory_data();
    void contextMenusOfferTheHistory();
    void valueFieldKeepsItsOwnEntries();
    void secondRequestRaisesTheSameWindow();
    void secondRequestRestoresAMinimisedWindow_data();
    void secondRequestRestoresAMinimisedWindow();
    void requestAfterACloseInTheSamePassOpensANewWindow();
    void answersBecomePointsAndRows_data();
    void answersBecomePointsAndRows();
    void answerToATypedRequestIsRecorded();
    void clearedBoxStopsItsTrace();
    void measuringStoppedEndsEveryTrace_data();
    void measuringStoppedEndsEveryTrace();
    void answersOffThePageAreLonePoints();
    void pauseFreezesThePictureOnly();
    void closingEndsTheRecord();
    void csvFileIsWrittenWhole_data();
    void csvFileIsWrittenWhole();
    void spanAndVoltageAsTheUserSetsThem_data();
    void spanAndVoltageAsTheUserSetsThem();
    void smallestWindowShowsItsControlsWhole();

private:
    TForm1 &form() { return m_case.parts().form; }
    FormFixture &fixture() { return m_case.parts().f; }
    QGroupBox *readBox() { return form().findChild<QGroupBox *>(QStringLiteral("GroupBox39")); }
    // Opens control's context menu, notes its entries and picks the one whose text is pick.
    QStringList pickFromMenu(QWidget *control, const QString &pick);
    AdcHistoryWindow *openHistory(QWidget *control = nullptr);
    void check(const QList<int> &channels);
    // Sends lines from the board and waits until the window has received all of them.
    void answer(const Lines &lines);
    // The values of each channel in the window's CSV file, in file order.
    Values csvValues(AdcHistoryWindow *window);

    FormCase m_case;
    // Counts every line the link has reported since init(), whatever it says; answer() works with
    // the difference, not the total.
    qsizetype m_linesReceived = 0;
};

// A failed check leaves init() early, and QTest then passes over the test function itself. The
// counter is set to zero before the connection is made, so each test counts from zero.
void tst_AdcHistoryWindow::init()
{
    m_case.make(1);
    REQUIRE_PTY(m_case.pty());
    QVERIFY(fixture().openPort());
    FormFixture::clickTab(form().PC_Main, AdcPage);
    m_linesReceived = 0;
    // One signal may carry several lines, so lineCount is added up; counting the signals would
    // make answer() wait for lines that had already come.
    connect(form().link(), &BoardLink::received, this,
        [this](const ReceiveResult &result) { m_linesReceived += result.lineCount; });
}

void tst_AdcHistoryWindow::cleanup()
{
    m_case.drop();
}

// Returns the texts of the menu that opened, or an empty list if none did. If pick is not among
// the entries, the menu is closed without triggering anything, and the caller sees that from the
// list or from the missing window.
QStringList tst_AdcHistoryWindow::pickFromMenu(QWidget *control, const QString &pick)
{
    QStringList texts;
    // The menu runs its own event loop; it is served from inside that loop.
    QTimer::singleShot(0, this, [&texts, pick] {
        // With no popup open the lambda leaves without touching texts. That matters when the event
        // opened no menu: the timer then fires only after this function has returned.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        texts = entryTexts(menu);
        for (QAction *action : menu->actions()) {
            if (action->text() == pick) {
                // Closing first lets the entry's handler run with no popup in the way. The menu's
                // own loop ends only after this lambda returns, so the action can still be used on
                // the next line.
                menu->close();
                action->trigger();
                return;
            }
        }
        menu->close();
    });
    const QPoint at = control->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, control->mapToGlobal(at));
    // sendEvent() delivers at once and returns when the handler does, which for a menu with its
    // own loop is after the menu has closed. The timer therefore has to be started before this
    // line, and texts is filled after it.
    QApplication::sendEvent(control, &event);
    return texts;
}

// Without a control the bar of channel 0 is used. The result is null when no window of that name
// exists afterwards, so callers check it before use.
AdcHistoryWindow *tst_AdcHistoryWindow::openHistory(QWidget *control)
{
    pickFromMenu(control ? control : static_cast<QWidget *>(form().PB[0]), HistoryEntry);
    auto *window = form().findChild<AdcHistoryWindow *>(QStringLiteral("AdcHistory"));
    // Only a warning is given here, because QVERIFY leaves by a plain return, which a function
    // that returns a pointer cannot do.
    if (window && !QTest::qWaitForWindowExposed(window))
        qWarning("the history window is not exposed");
    return window;
}

// Clicks toggle: calling this a second time with the same channel clears its box again, which
// clearedBoxStopsItsTrace() relies on.
void tst_AdcHistoryWindow::check(const QList<int> &channels)
{
    for (const int channel : channels) {
        QCheckBox *box = form().CB_A[channel];
        // The click goes near the left edge instead of the centre, mouseClick's default. QCheckBox
        // reacts only on its indicator and caption, and in a box wider than its caption the centre
        // may hit neither.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
}

// On a failure QVERIFY leaves only this helper; the calling test runs on with the failure already
// recorded.
void tst_AdcHistoryWindow::answer(const Lines &lines)
{
    // Read before anything is written, or lines that arrive quickly would be counted in it. With 2
    // lines received so far and 3 sent, the wait ends at 5.
    const qsizetype before = m_linesReceived;
    QList<QByteArray> chunks;
    for (const QByteArray &line : lines)
        chunks.append(line + '\r');
    QVERIFY(fixture().pty().writeChunks(chunks));
    QVERIFY(waitFor([&] { return m_linesReceived >= before + lines.size(); }));
}

// Gives one list per channel, empty ones included, so an expected value has to spell out all
// eight. A file that cannot be saved or opened gives an empty outer list, and a malformed row
// gives the single list { -1 }; neither can equal an eight-list expectation.
Values tst_AdcHistoryWindow::csvValues(AdcHistoryWindow *window)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ADC-Verlauf.csv"));
    if (!window->saveCsv(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> rows = file.readAll().split('\n');
    Values values(AdcChannelCount);
    static const QRegularExpression seconds(QStringLiteral("^[0-9]+,[0-9]{3}$"));
    // Row 0, the heading, is passed over. The newline at the end of the file leaves one empty
    // piece after the split, which the next check skips.
    for (qsizetype row = 1; row < rows.size(); ++row) {
        if (rows[row].isEmpty())
            continue;
        // Splitting at the newline leaves the carriage return at the end of the row, and
        // chopped(1) takes it off. Were rows to end in a newline alone, this would eat the last
        // character of channel 7's cell.
        const QList<QByteArray> cells = rows[row].chopped(1).split(';');
        // A row is a time with a decimal comma and three decimals, then one cell per channel.
        // "0,250;;511;;;;;;" splits into 9 cells and adds 511 to channel 1; the empty cells add
        // nothing.
        if (cells.size() != AdcChannelCount + 1
            || !seconds.match(QLatin1String(cells[0])).hasMatch())
            return { { -1 } };
        for (int channel = 0; channel < AdcChannelCount; ++channel) {
            if (!cells[channel + 1].isEmpty())
                values[channel].append(cells[channel + 1].toInt());
        }
    }
    return values;
}

void tst_AdcHistoryWindow::contextMenusOfferTheHistory_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("ownEntries");

    QTest::newRow("bar of ADC-3") << QStringLiteral("PB3") << false;
    QTest::newRow("value field of ADC-5") << QStringLiteral("V_ADC5") << true;
    QTest::newRow("group box Read") << QStringLiteral("GroupBox39") << false;
    QTest::newRow("box ADC-2 in Read") << QStringLiteral("CB_A2") << false;
}

// A value field must show its own standard entries first and the history entry last; the other
// controls show the history entry alone. The entry is then really picked, so the test covers the
// opening as well.
void tst_AdcHistoryWindow::contextMenusOfferTheHistory()
{
    QFETCH(QString, control);
    QFETCH(bool, ownEntries);
    auto *widget = form().findChild<QWidget *>(control);
    QVERIFY(widget);
    QStringList expected;
    if (auto *field = qobject_cast<QLineEdit *>(widget)) {
        // createStandardContextMenu() hands the menu over to the caller, hence the unique_ptr.
        const std::unique_ptr<QMenu> standard(field->createStandardContextMenu());
        expected = entryTexts(standard.get());
        QVERIFY(ownEntries && expected.size() >= 2);
    }
    expected.append(HistoryEntry);
    // Makes sure that the window found below was opened by this pick and did not exist before.
    QVERIFY(!form().findChild<AdcHistoryWindow *>());

    QCOMPARE(pickFromMenu(widget, HistoryEntry), expected);
    auto *window = form().findChild<AdcHistoryWindow *>();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->objectName(), QStringLiteral("AdcHistory"));
    QCOMPARE(window->windowTitle(), QStringLiteral("ADC-Verlauf"));
    QVERIFY(window->isWindow());
    QCOMPARE(window->windowModality(), Qt::NonModal);
    // A minimum below the maximum in both directions means that the user can resize the window.
    QVERIFY(window->minimumWidth() < window->maximumWidth());
    QVERIFY(window->minimumHeight() < window->maximumHeight());
    // The main window goes on working beside it.
    QVERIFY(form().isEnabled());
    QVERIFY(!QApplication::activeModalWidget());
}

// Adding the history entry must not break the field's own ones, so two of them are picked and
// their effect is checked. They are told apart by the shortcut at the end of their text, as the
// wording depends on the language.
void tst_AdcHistoryWindow::valueFieldKeepsItsOwnEntries()
{
    QLineEdit *field = form().V_ADC[1];
    // The field's own entries, known by their keys.
    QString copy;
    QString selectAll;
    const std::unique_ptr<QMenu> standard(field->createStandardContextMenu());
    for (const QString &text : entryTexts(standard.get())) {
        if (text.endsWith(QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText)))
            copy = text;
        if (text.endsWith(QKeySequence(QKeySequence::SelectAll).toString(QKeySequence::NativeText)))
            selectAll = text;
    }
    QVERIFY(!copy.isEmpty() && !selectAll.isEmpty());

    QCOMPARE(field->selectedText(), QString());
    // Select all comes before copy, because copy works on the selection and would have nothing to
    // take without it.
    pickFromMenu(field, selectAll);
    QCOMPARE(field->selectedText(), field->text());
    // Emptied first, so that text found in the clipboard can only have come from the copy entry.
    QGuiApplication::clipboard()->clear();
    pickFromMenu(field, copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), field->text());
    QVERIFY(!form().findChild<AdcHistoryWindow *>());
}

void tst_AdcHistoryWindow::secondRequestRaisesTheSameWindow()
{
    QPointer<AdcHistoryWindow> first = openHistory(form().PB[0]);
    QVERIFY(first);
    // The odd size serves as a mark: a window built anew, or one set back to its first size, would
    // not have it.
    first->resize(500, 280);
    AdcHistoryWindow *second = openHistory(readBox());
    QCOMPARE(second, first.data());
    AdcHistoryWindow *third = openHistory(form().V_ADC[7]);
    QCOMPARE(third, first.data());
    QCOMPARE(first->size(), QSize(500, 280));
    int windows = 0;
    // Equal pointers alone would not show a second window opened beside the first, so the visible
    // top-level windows of that name are counted too.
    for (const QWidget *widget : QApplication::topLevelWidgets())
        windows += widget->objectName() == QLatin1String("AdcHistory") && widget->isVisible();
    QCOMPARE(windows, 1);
}

void tst_AdcHistoryWindow::secondRequestRestoresAMinimisedWindow_data()
{
    QTest::addColumn<bool>("maximised");

    QTest::newRow("from its own size") << false;
    QTest::newRow("from maximised") << true;
}

void tst_AdcHistoryWindow::secondRequestRestoresAMinimisedWindow()
{
    QFETCH(bool, maximised);
    QPointer<AdcHistoryWindow> window = openHistory();
    QVERIFY(window);
    if (maximised) {
        window->showMaximized();
        // The window system may report a new state only some time after it was asked for, so the
        // states are polled here and below.
        QTRY_VERIFY(window->isMaximized());
    }
    window->showMinimized();
    QTRY_VERIFY(window->isMinimized());

    QCOMPARE(openHistory(readBox()), window.data());
    // It comes back as it was before it was minimised.
    QTRY_VERIFY(!window->isMinimized());
    QVERIFY(window->isVisible());
    // Coming back must clear the minimised state and nothing else; a plain showNormal() would fail
    // the row "from maximised".
    QCOMPARE(window->isMaximized(), maximised);
}

void tst_AdcHistoryWindow::requestAfterACloseInTheSamePassOpensANewWindow()
{
    check({ 1 });
    QPointer<AdcHistoryWindow> closed = openHistory();
    QVERIFY(closed);
    answer({ "RD_ADC1=010" });
    // The close and a right click after it are handled in one pass of the event loop, as when
    // both come while the program is busy: the closed window still waits to be deleted while
    // the entry is picked from the menu.
    bool closedThenPicked = false;
    QTimer::singleShot(0, this, [&] {
        // If the window refuses to close, closedThenPicked stays false and the wait below fails.
        if (!closed->close())
            return;
        // The menu runs a loop nested in this one, and Qt does not carry out a deferred deletion
        // from the outer level there. The closed window is thus still a child of the form when the
        // entry's handler looks for one.
        pickFromMenu(form().PB[1], HistoryEntry);
        closedThenPicked = true;
    });
    QVERIFY(waitFor([&] { return closedThenPicked; }));
    // Carries out the deletion still pending, so that the search by name below can find the new
    // window only.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(closed.isNull());
    auto *window = form().findChild<AdcHistoryWindow *>(QStringLiteral("AdcHistory"));
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // The closed window held a point for channel 1; an empty history shows that none of it was
    // carried over.
    QCOMPARE(window->history().size(), 0);
    answer({ "RD_ADC1=020" });
    QCOMPARE(window->history().pointCount(1), 1);
}

void tst_AdcHistoryWindow::answersBecomePointsAndRows_data()
{
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<Values>("values");

    // The answers are hexadecimal: 000, 1FF and 3FF are 0, 511 and 1023, both ends of the range
    // among them.
    QTest::newRow("one channel") << QList<int> { 0 }
                                 << Lines { "RD_ADC0=000", "RD_ADC0=1FF", "RD_ADC0=3FF" }
                                 << Values { { 0, 511, 1023 }, {}, {}, {}, {}, {}, {}, {} };
    // Channel 0 answers twice, first and last, with 001 and 010, and so holds 1 and 16 in that
    // order.
    QTest::newRow("all eight in turn")
        << QList<int> { 0, 1, 2, 3, 4, 5, 6, 7 }
        << Lines { "RD_ADC0=001", "RD_ADC1=002", "RD_ADC2=003", "RD_ADC3=004", "RD_ADC4=005",
               "RD_ADC5=006", "RD_ADC6=007", "RD_ADC7=008", "RD_ADC0=010" }
        << Values { { 1, 16 }, { 2 }, { 3 }, { 4 }, { 5 }, { 6 }, { 7 }, { 8 } };
    // FFF is 4095 and 400 is 1024, and both are recorded as 1023. 3FE lies below the limit and
    // stays 1022.
    QTest::newRow("above 1023 as the field shows it")
        << QList<int> { 1 } << Lines { "RD_ADC1=FFF", "RD_ADC1=400", "RD_ADC1=3FE" }
        << Values { {}, { 1023, 1023, 1022 }, {}, {}, {}, {}, {}, {} };
    QTest::newRow("an unchecked channel adds nothing")
        << QList<int> { 1 } << Lines { "RD_ADC2=3FF", "RD_ADC1=123" }
        << Values { {}, { 0x123 }, {}, {}, {}, {}, {}, {} };
    // "RD_ADC7=" names a checked channel but carries no digits, so 0FF, 255, is the only value
    // expected.
    QTest::newRow("register answers and other lines add nothing")
        << QList<int> { 7 }
        << Lines { "RD_PORTA=5A", "HELP", "RD_ADC7=0FF", "RD_ADC7=", "RD_DDRB=FF" }
        << Values { {}, {}, {}, {}, {}, {}, {}, { 255 } };
}

void tst_AdcHistoryWindow::answersBecomePointsAndRows()
{
    QFETCH(QList<int>, checked);
    QFETCH(Lines, lines);
    QFETCH(Values, values);
    check(checked);
    AdcHistoryWindow *window = openHistory();
    QVERIFY(window);
    // The shortest span used in these tests gives each pixel the least time, so the points show up
    // soon. At 500 pixels, 10 s make 20 ms a pixel, where 60 s make 120 ms.
    FormFixture::pickEntry(window->CB_Span, 0);
    QCOMPARE(window->Plot->spanMs(), 10000);

    answer(lines);
    // The history is checked without waiting: a line counted by answer() must already be in it.
    for (int channel = 0; channel < AdcChannelCount; ++channel)
        QCOMPARE(window->history().pointCount(channel), int(values[channel].size()));
    QCOMPARE(csvValues(window), values);
    // The points join the picture once their pixel of time is full.
    QVERIFY(waitFor([&] {
        for (int channel = 0; channel < AdcChannelCount; ++channel) {
            if (window->Plot->drawnPoints(channel) != values[channel].size())
                return false;
        }
        return true;
    }));
    for (int channel = 0; channel < AdcChannelCount; ++channel) {
        // An answer for an unchecked channel must not reach the value field either. In the row
        // with RD_ADC2=3FF the field of channel 2 still reads 0.
        if (!checked.contains(channel))
            QCOMPARE(form().V_ADC[channel]->text(), QStringLiteral("0"));
    }
}

void tst_AdcHistoryWindow::answerToATypedRequestIsRecorded()
{
    check({ 4 });
    AdcHistoryWindow *window = openHistory();
    QVERIFY(window);
    // Off the page "ADC" nothing is polled; the request is typed on "Debug".
    FormFixture::clickTab(form().PC_Main, DebugPage);
    // Called for its effect, with the result dropped: the polls sent from the page "ADC" must be
    // out of the way before the check for the typed request.
    fixture().written();
    form().Edit_TX->setText(QStringLiteral("RD_ADC4"));
    QTest::mouseClick(form().Btn_Send, Qt::LeftButton);
    QCOMPARE(fixture().writtenLines(1), Lines { "RD_ADC4" });
    // The pseudo-terminal does not answer by itself; the test plays the board. 2A5 is 677.
    answer({ "RD_ADC4=2A5" });
    QCOMPARE(window->history().pointCount(4), 1);
    QCOMPARE(csvValues(window), Values({ {}, {}, {}, {}, { 0x2A5 }, {}, {}, {} }));
}

// Three calls of check() switch the box on, off and on again. The value sent while it is off must
// be missing everywhere, and the two parts of the trace must not be joined.
void tst_AdcHistoryWindow::clearedBoxStopsItsTrace()
{
    check({ 2 });
    AdcHistoryWindow *window = openHistory();
    QVERIFY(window);
    FormFixture::pickEntry(window->CB_Span, 0);
    answer({ "RD_ADC2=100", "RD_ADC2=200" });
    QVERIFY(waitFor([&] { return window->Plot->drawnPoints(2) == 2; }));

    check({ 2 });
    QVERIFY(!form().CB_A[2]->isChecked());
    // The trace ends where the box was cleared: a point after it starts a line of its own.
    int ends = 0;
    // Ends are entries of the history in their own right, beside the values; pointCount() does not
    // include them.
    for (qsizetype i = 0; i < window->history().size(); ++i)
        ends += window->history().at(i).channel == 2 && window->history().at(i).ends;
    QCOMPARE(ends, 1);
    answer({ "RD_ADC2=300" });
    QCOMPARE(form().V_ADC[2]->text(), QStringLiteral("0"));
    QCOMPARE(form().PB[2]->value(), 0);
    QCOMPARE(window->history().pointCount(2), 2);
    // The picture moves on; the trace keeps what it recorded and gains nothing.
    const qint64 later = window->Plot->shownMs() + 200;
    QVERIFY(waitFor([&] { return window->Plot->shownMs() > later; }));
    QCOMPARE(window->Plot->drawnPoints(2), 2);

    check({ 2 });
    answer({ "RD_ADC2=3FF" });
    // 300, which is 768, came while the box was clear and must not appear between 512 and 1023.
    QCOMPARE(csvValues(window), Values({ {}, {}, { 256, 512, 1023 }, {}, {}, {}, {}, {} }));
    QVERIFY(waitFor([&] { return window->Plot->drawnPoints(2) == 3; }));
}

void tst_AdcHistoryWindow::measuringStoppedEndsEveryTrace_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Close clicked") << "close";
    QTest::newRow("cable pulled") << "lost";
    // The port opened anew may be another board's.
    QTest::newRow("Open clicked while open") << "reopen";
    // Off the page "ADC" nothing is polled; an answer asked for by hand is a point of its own.
    QTest::newRow("page ADC left") << "page";
}

// Each way of stopping must put exactly one end on channels 2 and 5. The port is then opened again
// where needed and one more value sent, to see that recording goes on in the same window.
void tst_AdcHistoryWindow::measuringStoppedEndsEveryTrace()
{
    QFETCH(QString, how);
    check({ 2, 5 });
    AdcHistoryWindow *window = openHistory();
    QVERIFY(window);
    answer({ "RD_ADC2=100", "RD_ADC5=200" });
    const auto ended = [window](int channel) {
        int ends = 0;
        for (qsizetype i = 0; i < window->history().size(); ++i)
            ends += window->history().at(i).channel == channel && window->history().at(i).ends;
        return ends;
    };
    QCOMPARE(ended(2), 0);

    if (how == QLatin1String("lost")) {
        fixture().pty().closeMaster();
        // The loss of the port is known to have been noticed once its message box is up; only then
        // can the ends be counted.
        QVERIFY(waitFor([&] { return m_case.parts().boxes.count() == 1; }));
        // Brings the terminal back, since the port is opened again further down.
        QVERIFY(fixture().pty().reopen());
    } else if (how == QLatin1String("close")) {
        QTest::mouseClick(form().Btn_ComCLose, Qt::LeftButton);
    } else if (how == QLatin1String("page")) {
        FormFixture::clickTab(form().PC_Main, DebugPage);
    } else {
        QVERIFY(fixture().openPort());
    }
    const bool stillOpen = how == QLatin1String("reopen") || how == QLatin1String("page");
    QCOMPARE(form().LED_Comport->isChecked(), stillOpen);
    // Each trace that had a point ends once; the others had nothing to end.
    QCOMPARE(ended(2), 1);
    QCOMPARE(ended(5), 1);
    // Channel 0 was never checked and has no point, so there is no trace to end.
    QCOMPARE(ended(0), 0);

    if (!stillOpen)
        QVERIFY(fixture().openPort());
    answer({ "RD_ADC2=300" });
    // Off the page the answer stands alone as well.
    QCOMPARE(ended(2), how == QLatin1String("page") ? 2 : 1);
    // Ends leave no value in the file: channel 2 gives 256 and 768 in every case, whether one end
    // or two were recorded.
    QCOMPARE(csvValues(window), Values({ {}, {}, { 256, 768 }, {}, {}, { 512 }, {}, {} }));
}

void tst_AdcHistoryWindow::answersOffThePageAreLonePoints()
{
    check({ 2 });
    AdcHistoryWindow *window = openHistory();
    QVERIFY(window);
    answer({ "RD_ADC2=100" });
    // Off the page "ADC" come the answers to a request typed on "Debug", and to the last
    // poll before the page was left; back on the page the polling starts a line anew.
    FormFixture::clickTab(form().PC_Main, DebugPage);
    answer({ "RD_ADC2=200" });
    answer({ "RD_ADC2=300" });
    FormFixture::clickTab(form().PC_Main, AdcPage);
    answer({ "RD_ADC2=3FF" });
    // No two values follow each other without an end between them but the first two.
    QStringList entries;
    // Only channel 2 is checked, so the entries can be listed without their channel. Leaving the
    // page ends the line after 256; 512 and 768 arrive off the page and each get an end; 1023
    // comes after the return and stays open. The return itself adds no second end after 768.
    for (qsizetype i = 0; i < window->history().size(); ++i) {
        const AdcHistory::Entry &entry = window->history().at(i);
        entries.append(entry.ends ? QStringLiteral("end") : QString::number(entry.value));
    }
    QCOMPARE(entries, QStringList({ "256", "end", "512", "end", "768", "end", "1023" }));
}

// While paused, the history and the clock run on, and only the plot stands still. Resuming has to
// show the values that came in the meantime.
void tst_AdcHistoryWindow::pauseFreezesThePictureOnly()
{
    check({ 0 });
    AdcHistoryWindow *window = openHistory();
    QVERIFY(window);
    FormFixture::pickEntry(window->CB_Span, 0);
    QCOMPARE(window->Btn_Pause->text(), QStringLiteral("Pause"));
    QTest::mouseClick(window->Btn_Pause, Qt::LeftButton);
    QVERIFY(window->paused());
    QCOMPARE(window->Btn_Pause->text(), QStringLiteral("Weiter"));
    const qint64 frozen = window->Plot->shownMs();

    answer({ "RD_ADC0=001", "RD_ADC0=002", "RD_ADC0=003" });
    QCOMPARE(window->history().pointCount(0), 3);
    // Several pixels of time pass: the picture stays as it was.
    QVERIFY(waitFor([&] { return window->elapsedMs() > frozen + 300; }));
    QCOMPARE(window->Plot->shownMs(), frozen);
    QCOMPARE(window->Plot->drawnPoints(0), 0);

    QTest::mouseClick(window->Btn_Pause, Qt::LeftButton);
    QVERIFY(!window->paused());
    QCOMPARE(window->Btn_Pause->text(), QStringLiteral("Pause"));
    // Checked without waiting: the click on "Weiter" must itself bring the picture up to the
    // present.
    QVERIFY(window->Plot->shownMs() > frozen + 300);
    QVERIFY(waitFor([&] { return window->Plot->drawnPoints(0) == 3; }));
}

void tst_AdcHistoryWindow::closingEndsTheRecord()
{
    check({ 6 });
    QPointer<AdcHistoryWindow> window = openHistory();
    QVERIFY(window);
    answer({ "RD_ADC6=010", "RD_ADC6=020" });
    QCOMPARE(window->history().pointCount(6), 2);

    QVERIFY(window->close());
    // The window is deleted some time after close() returns, so the QPointer is waited for until
    // it turns null.
    QVERIFY(waitFor([&] { return window.isNull(); }));
    // Closed, nothing records.
    answer({ "RD_ADC6=030" });

    QPointer<AdcHistoryWindow> again = openHistory(form().V_ADC[6]);
    QVERIFY(again);
    // The new window starts empty: neither the two values from before the close nor the one sent
    // while no window was open come back.
    QCOMPARE(again->history().size(), 0);
    answer({ "RD_ADC6=040" });
    QCOMPARE(csvValues(again), Values({ {}, {}, {}, {}, {}, {}, { 64 }, {} }));
}

void tst_AdcHistoryWindow::csvFileIsWrittenWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("existing");
    // Files cannot grow past this many bytes during the save, as on a disk that fills; 0 for
    // no limit.
    QTest::addColumn<int>("sizeLimit");
    // What the box says when the save fails; empty when it succeeds.
    QTest::addColumn<QString>("says");

    const QString name = QStringLiteral("Messung.csv");
    QTest::newRow("new file") << name << false << 0 << QString();
    QTest::newRow("an existing file is replaced") << name << true << 0 << QString();
    QTest::newRow("in a folder that does not exist") << QStringLiteral(
        "fehlt/Messung.csv") << false << 0 << QStringLiteral("kann nicht angelegt werden");
    // The text is a single small write, which a buffer would have held until the commit.
    QTest::newRow("the disk fills, an existing file is kept")
        << name << true << 16 << QStringLiteral("Beim Schreiben");
}

// Saving must either put the whole text in place or leave the folder as it was, and a failure must
// be told in one message box. An empty says marks the rows that are expected to succeed.
void tst_AdcHistoryWindow::csvFileIsWrittenWhole()
{
    QFETCH(QString, name);
    QFETCH(bool, existing);
    QFETCH(int, sizeLimit);
    QFETCH(QString, says);
    check({ 3 });
    AdcHistoryWindow *window = openHistory();
    QVERIFY(window);
    answer({ "RD_ADC3=3FF", "RD_ADC3=000" });

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    const QByteArray older = "older contents\n";
    if (existing) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QCOMPARE(old.write(older), older.size());
    }
    // Set only after the older file has been written, and lifted straight after the save, so that
    // no other write of the test runs into it. A single row with the value 1023 already takes 5 +
    // 8 + 4 = 17 bytes, so the CSV text cannot fit into 16.
    std::unique_ptr<FileSizeLimit> limit;
    if (sizeLimit > 0) {
        limit = std::make_unique<FileSizeLimit>(rlim_t(sizeLimit));
        QVERIFY(limit->isSet());
    }
    const bool saved = window->saveCsv(path);
    limit.reset();
    QCOMPARE(saved, says.isEmpty());
    if (saved) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte for byte with the text the history gives, which also shows that nothing of
        // the older contents is left.
        QCOMPARE(file.readAll(), window->history().csv());
        // No temporary file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { name });
        QCOMPARE(m_case.parts().boxes.count(), 0);
        return;
    }
    if (existing) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), older);
        // The failed save must not leave a half-written temporary file beside the older one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { name });
    } else {
        QVERIFY(!QFile::exists(path));
    }
    QVERIFY(waitFor([&] { return m_case.parts().boxes.count() == 1; }));
    const MessageBoxWatcher::Box box = m_case.parts().boxes.boxes().first();
    QCOMPARE(box.text, QStringLiteral("Error : Verlauf konnte nicht gespeichert werden"));
    QVERIFY2(box.informativeText.contains(QDir::toNativeSeparators(path))
            && box.informativeText.contains(says),
        qPrintable(box.informativeText));
    // The system's own reason follows the German sentence.
    if (sizeLimit > 0)
        QVERIFY2(
            box.informativeText.endsWith(qt_error_string(EFBIG)), qPrintable(box.informativeText));
}

// A spanEntry of -1 and an empty typed text leave the control untouched, so the first row checks
// the defaults.
void tst_AdcHistoryWindow::spanAndVoltageAsTheUserSetsThem_data()
{
    QTest::addColumn<int>("spanEntry");
    QTest::addColumn<int>("spanMs");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("volts");

    QTest::newRow("default: 60 s and 5,00 V") << -1 << 60000 << QString() << 5.0;
    QTest::newRow("10 s, 3,3 V with a comma") << 0 << 10000 << QStringLiteral("3,3") << 3.3;
    QTest::newRow("2 min, 2.56 V with a point") << 3 << 120000 << QStringLiteral("2.56") << 2.56;
    QTest::newRow("10 min, 1,1 V") << 5 << 600000 << QStringLiteral("1,1") << 1.1;
}

// The voltage may be typed with a comma or a point; "3,3" and "2.56" both have to arrive as
// numbers in the field and in the plot.
void tst_AdcHistoryWindow::spanAndVoltageAsTheUserSetsThem()
{
    QFETCH(int, spanEntry);
    QFETCH(int, spanMs);
    QFETCH(QString, typed);
    QFETCH(double, volts);
    AdcHistoryWindow *window = openHistory();
    QVERIFY(window);
    if (spanEntry >= 0)
        FormFixture::pickEntry(window->CB_Span, spanEntry);
    if (!typed.isEmpty()) {
        QTest::mouseClick(window->ED_URef, Qt::LeftButton);
        // Selects the old value, so that the typed one replaces it instead of being inserted into
        // it.
        QTest::keyClick(window->ED_URef, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(window->ED_URef, typed);
        QTest::keyClick(window->ED_URef, Qt::Key_Return);
    }
    QCOMPARE(window->Plot->spanMs(), spanMs);
    // QCOMPARE compares doubles with a small tolerance, so 3.3 need not match to the last bit.
    QCOMPARE(window->Plot->referenceVolts(), volts);
    QCOMPARE(window->ED_URef->value(), volts);
}

void tst_AdcHistoryWindow::smallestWindowShowsItsControlsWhole()
{
    AdcHistoryWindow *window = openHistory();
    QVERIFY(window);
    window->resize(window->minimumSize());
    // Without this the layout might place the controls only at a later event, and the widths read
    // below would still be those of the larger window.
    window->layout()->activate();
    // Fails if the window was not really brought down to its minimum, in which case the widths
    // would prove nothing.
    QCOMPARE(window->size(), window->minimumSize());
    // Every control of the row above the plot gets the room its text needs: no caption is
    // cut off at either end.
    const QList<QWidget *> controls = { window->CB_Span, window->ED_URef, window->Btn_Pause,
        window->Btn_CSV, window->CB_Span->parentWidget()->findChild<QLabel *>() };
    for (QWidget *control : controls) {
        QVERIFY(control);
        QVERIFY2(control->width() >= control->sizeHint().width(),
            qPrintable(QStringLiteral("%1: %2 of %3 pixels")
                           .arg(control->objectName())
                           .arg(control->width())
                           .arg(control->sizeHint().width())));
    }
    // The button must end inside the window, since wide enough controls could still be pushed out
    // past its right edge.
    QVERIFY(window->Btn_CSV->geometry().right() < window->width());
    QVERIFY(window->Plot->width() >= window->Plot->minimumSizeHint().width());
}

QTEST_MAIN(tst_AdcHistoryWindow)
#include "tst_adc_history_window.moc"
