#include "support/held_save.h"

#include "controls/log_model.h"
#include "controls/log_pane.h"
#include "controls/selected_lines.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <limits>
#include <memory>
#include <utility>

namespace {

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A pane that hands out the options its rows are painted with.
class OpenPane : public LogPane
{
public:
    using LogPane::initViewItemOption;
};

// Where the style draws a bar's handle.
QRect handleOf(const QScrollBar *bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    if (bar->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(
        QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
}

QByteArray withLineFeeds(const QStringList &lines)
{
    QByteArray all;
    for (const QString &line : lines)
        all += line.toUtf8() + '\n';
    return all;
}

} // namespace

// The log pane: lines in and out at once, shown after the pass, scrolled to the newest,
// selected, copied, offered for a middle-click paste and saved; never edited.
class tst_LogPane : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void linesReadBackAtOnceInOrder_data();
    void linesReadBackAtOnceInOrder();
    void clearRemovesShownAndPendingLines();
    void barsAppearAndGoWithTheRows();
    void newestLineIsInViewAfterThePass();
    void linesLoggedOutOfViewShowWhenInView();
    void longLineCanBeScrolledTo_data();
    void longLineCanBeScrolledTo();
    void screenMatchesAFullRepaintAfterScrolling();
    void plainRowLooksAsTheItemDelegateDrawsIt_data();
    void plainRowLooksAsTheItemDelegateDrawsIt();
    void rightToLeftWindowShowsTheLinesAsOtherwise();
    void controlCharactersOfATypedLineShowInItsRow_data();
    void controlCharactersOfATypedLineShowInItsRow();
    void copyPutsSelectedLinesInLogOrder();
    void pointerAndKeysSelectRows();
    void dragKeepsTheRowItBeganOnWhileTheViewScrolls_data();
    void dragKeepsTheRowItBeganOnWhileTheViewScrolls();
    void shiftSelectsFromARowFarFromTheView_data();
    void shiftSelectsFromARowFarFromTheView();
    void selectAllThenCopy();
    void contextMenuCopiesAndSelects();
    void menuKeyOpensTheMenuOnThePane_data();
    void menuKeyOpensTheMenuOnThePane();
    void typingChangesNothing();
    void savedFileHoldsThePanesLines_data();
    void savedFileHoldsThePanesLines();
    void paneTakesLinesWhileSaving();
    void failedSaveIsReportedOnce();
    void cancelFromTheProgressDialogLeavesNoFile();
    void closedProgressDialogCancelsOnlyWhileTheProgramRuns_data();
    void closedProgressDialogCancelsOnlyWhileTheProgramRuns();
    void selectionIsOfferedForAMiddleClickPaste();
    void offeredLinesAreEachRowOnceAndFollowTheNewSelection();
    void saveAsWritesOnlyTheChosenFile_data();
    void saveAsWritesOnlyTheChosenFile();

private:
    void fill(int count);
    // Sets the pane's font to fontPixels and its height to six rows, and appends the lines
    // "0", "1", ...: 200 of them, or linesPast more than the rows whose tops an int's quarter
    // counts in pixels. Returns their count.
    int fillNumbered(int fontPixels, int linesPast);
    QStringList expected(int count) const;
    // Opens the context menu, triggers the entry text if it is enabled, and returns what the
    // menu offered, a disabled entry in brackets.
    QStringList pickFromMenu(const QString &text);

    std::unique_ptr<LogPane> m_pane;
    // The home and settings folder of the whole run, where nothing is written unasked.
    std::unique_ptr<QTemporaryDir> m_home;
};

void tst_LogPane::initTestCase()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("HOME", QFile::encodeName(m_home->path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->filePath(QStringLiteral(".config"))));
}

void tst_LogPane::init()
{
    m_pane = std::make_unique<LogPane>();
    QFont font = m_pane->font();
    font.setPixelSize(16);
    m_pane->setFont(font);
    m_pane->resize(232, 200);
    m_pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
}

void tst_LogPane::cleanup()
{
    m_pane.reset();
}

void tst_LogPane::fill(int count)
{
    for (const QString &line : expected(count))
        m_pane->appendLine(line);
}

QStringList tst_LogPane::expected(int count) const
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(
            QStringLiteral("RD_ADC%1=%2").arg(i % 8).arg(i, 3, 16, QLatin1Char('0')).toUpper());
    return lines;
}

void tst_LogPane::linesReadBackAtOnceInOrder_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("answer lines") << QStringList { "RD_ADC3=1FF", "RD_DDRB=3F", "HELP" };
    QTest::newRow("blanks kept") << QStringList { "HELP ", " ", "a  b" };
    QTest::newRow("non-ASCII typed text") << QStringList { "Grüße", "µs ± 5 €", "日本" };
    QTest::newRow("empty line") << QStringList { "", "x" };
    // Megabytes of text: a line longer than a store chunk, an empty line after it, and lines
    // of every length up to 700 characters, so that many lines meet a chunk's end.
    QStringList many { QString(1536 * 1024, QLatin1Char('x')), QString() };
    for (int i = 0; i < 3000; ++i)
        many.append(QString(1 + (i * 37) % 700, QLatin1Char('a' + i % 26)));
    QTest::newRow("megabytes across store chunks") << many;
}

void tst_LogPane::linesReadBackAtOnceInOrder()
{
    QFETCH(QStringList, lines);
    for (int i = 0; i < lines.size(); ++i) {
        // Both ways in, the text form and the bytes of the wire.
        if (i % 2 == 0)
            m_pane->appendLine(lines.at(i));
        else
            m_pane->appendLine(QByteArrayView(lines.at(i).toUtf8()));
    }
    // Before the event loop has run: the lines are there, not yet shown.
    QCOMPARE(m_pane->lineCount(), lines.size());
    QCOMPARE(m_pane->lines(), lines);
    QCOMPARE(m_pane->line(lines.size() - 1), lines.last());
    QCOMPARE(m_pane->line(lines.size()), QString());
    QCOMPARE(m_pane->model()->rowCount(), 0);

    QTRY_COMPARE(m_pane->model()->rowCount(), lines.size());
    for (int row = 0; row < lines.size(); ++row)
        QCOMPARE(m_pane->model()->index(row, 0).data().toString(), lines.at(row));
}

void tst_LogPane::clearRemovesShownAndPendingLines()
{
    fill(50);
    QTRY_COMPARE(m_pane->model()->rowCount(), 50);
    m_pane->appendLine(QStringLiteral("pending"));
    m_pane->clear();
    QCOMPARE(m_pane->lineCount(), 0);
    QCOMPARE(m_pane->model()->rowCount(), 0);
    QCOMPARE(m_pane->verticalScrollBar()->maximum(), 0);

    // Lines after a clear start from the top, and the cleared pending line does not return.
    m_pane->appendLine(QStringLiteral("after"));
    QTRY_COMPARE(m_pane->model()->rowCount(), 1);
    QCOMPARE(m_pane->lines(), QStringList { "after" });
    QCOMPARE(m_pane->visualRect(m_pane->model()->index(0, 0)).top(), 0);
}

void tst_LogPane::barsAppearAndGoWithTheRows()
{
    const QScrollBar *vertical = m_pane->verticalScrollBar();
    const QScrollBar *horizontal = m_pane->horizontalScrollBar();
    QVERIFY(!vertical->isVisible());
    QVERIFY(!horizontal->isVisible());

    fill(50);
    m_pane->appendLine(QString(200, QLatin1Char('W')));
    QTRY_VERIFY(vertical->isVisible());
    QTRY_VERIFY(horizontal->isVisible());
    // The newest row is in view above the horizontal bar, not behind it.
    const QModelIndex last = m_pane->model()->index(50, 0);
    QTRY_VERIFY(m_pane->visualRect(last).bottom() < m_pane->viewport()->height());
    QVERIFY(m_pane->visualRect(last).top() >= 0);

    m_pane->clear();
    QTRY_VERIFY(!vertical->isVisible());
    QTRY_VERIFY(!horizontal->isVisible());
}

void tst_LogPane::newestLineIsInViewAfterThePass()
{
    // The page font and one text line per row.
    QCOMPARE(m_pane->rowHeight(), QFontMetrics(m_pane->font()).lineSpacing());

    for (int round = 1; round <= 3; ++round) {
        fill(400);
        const int rows = 400 * round;
        QTRY_COMPARE(m_pane->model()->rowCount(), rows);
        const QScrollBar *bar = m_pane->verticalScrollBar();
        QTRY_COMPARE(bar->value(), bar->maximum());
        QVERIFY(bar->maximum() > 0);
        const QRect last = m_pane->visualRect(m_pane->model()->index(rows - 1, 0));
        QVERIFY2(m_pane->viewport()->rect().contains(last),
            qPrintable(QStringLiteral("last row at %1..%2 of %3")
                           .arg(last.top())
                           .arg(last.bottom())
                           .arg(m_pane->viewport()->height())));
        QCOMPARE(m_pane->indexAt(last.center()).row(), rows - 1);
        // It is the bottom row: the view ends with it, no blank row beneath.
        QVERIFY(last.bottom() + m_pane->rowHeight() >= m_pane->viewport()->height());
    }
    // Made smaller, the pane keeps the newest line in view.
    m_pane->resize(m_pane->width(), m_pane->height() / 2);
    const QScrollBar *bar = m_pane->verticalScrollBar();
    QTRY_COMPARE(bar->value(), bar->maximum());
    const QRect last = m_pane->visualRect(m_pane->model()->index(1199, 0));
    QVERIFY(m_pane->viewport()->rect().contains(last));
}

void tst_LogPane::linesLoggedOutOfViewShowWhenInView()
{
    fill(10);
    QTRY_COMPARE(m_pane->model()->rowCount(), 10);
    m_pane->hide();
    for (const QString &line : expected(300).mid(10))
        m_pane->appendLine(line);
    // Stored at once, read back at once, shown to the view later.
    QCOMPARE(m_pane->lines(), expected(300));
    QTest::qWait(3 * 16);
    QCOMPARE(m_pane->model()->rowCount(), 10);

    m_pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    QTRY_COMPARE(m_pane->model()->rowCount(), 300);
    const QScrollBar *bar = m_pane->verticalScrollBar();
    QTRY_COMPARE(bar->value(), bar->maximum());
    const QRect last = m_pane->visualRect(m_pane->model()->index(299, 0));
    QVERIFY(m_pane->viewport()->rect().contains(last));
}

void tst_LogPane::longLineCanBeScrolledTo_data()
{
    QTest::addColumn<QString>("longLine");
    QTest::newRow("register writes") << QStringLiteral("WR_PORTA=").repeated(40);
    // Characters whose widths the font gives in fractions of a pixel, to be added up as such.
    QTest::newRow("a rule of equals signs") << QStringLiteral("=").repeated(120);
    QTest::newRow("words and blanks") << QStringLiteral("MW    it   f   r   ").repeated(20);
}

void tst_LogPane::longLineCanBeScrolledTo()
{
    QFETCH(QString, longLine);
    fill(10);
    m_pane->appendLine(longLine);
    QTRY_COMPARE(m_pane->model()->rowCount(), 11);
    const QScrollBar *bar = m_pane->horizontalScrollBar();
    QTRY_VERIFY(bar->isVisible());
    const int textWidth = QFontMetrics(m_pane->font()).horizontalAdvance(longLine);
    QVERIFY2(bar->maximum() + m_pane->viewport()->width() >= textWidth,
        qPrintable(QStringLiteral("scrolls %1 px over a viewport of %2 for %3 px of text")
                       .arg(bar->maximum())
                       .arg(m_pane->viewport()->width())
                       .arg(textWidth)));
}

void tst_LogPane::screenMatchesAFullRepaintAfterScrolling()
{
    // Lines that arrive one pass at a time scroll what is on screen and paint only the new
    // strip; the result must be what painting the whole pane gives.
    const auto onScreen = [this] {
        return m_pane->screen()
            ->grabWindow(m_pane->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto repainted
        = [this] { return m_pane->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // Twice as many lines as fit, so that the view has scrolled line by line for a while.
    for (const QString &line : expected(20)) {
        m_pane->appendLine(line);
        QTRY_COMPARE(m_pane->model()->rowCount(), m_pane->lineCount());
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(onScreen().size(), repainted().size());
    QTRY_VERIFY(onScreen() == repainted());
}

void tst_LogPane::plainRowLooksAsTheItemDelegateDrawsIt_data()
{
    QTest::addColumn<int>("pixelSize");
    // The page's 16 pixels and the sizes around it: each pairs a row's height and a line's
    // differently, and a line box centred the wrong way stands a pixel too high or too low.
    for (int pixelSize = 10; pixelSize <= 24; ++pixelSize)
        QTest::addRow("%d px", pixelSize) << pixelSize;
}

void tst_LogPane::plainRowLooksAsTheItemDelegateDrawsIt()
{
    QFETCH(int, pixelSize);
    // Plain rows take a shortcut past the item delegate; they must come out as it draws them.
    OpenPane pane;
    QFont font = m_pane->font();
    font.setPixelSize(pixelSize);
    pane.setFont(font);
    pane.resize(m_pane->size());
    pane.appendLine(QStringLiteral("RD_ADC3=3FF"));
    pane.appendLine(QStringLiteral("WR_PORT_B 0x5A ~{}|`"));
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QTRY_COMPARE(pane.model()->rowCount(), 2);
    const QImage shown = pane.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);

    for (int row = 0; row < 2; ++row) {
        const QModelIndex index = pane.model()->index(row, 0);
        QStyleOptionViewItem option;
        pane.initViewItemOption(&option);
        option.rect = pane.visualRect(index);
        QImage drawn(shown.size(), QImage::Format_RGB32);
        drawn.fill(pane.viewport()->palette().color(pane.viewport()->backgroundRole()));
        QPainter painter(&drawn);
        pane.itemDelegateForIndex(index)->paint(&painter, option, index);
        painter.end();

        QCOMPARE(shown.copy(option.rect), drawn.copy(option.rect));
    }
}

void tst_LogPane::rightToLeftWindowShowsTheLinesAsOtherwise()
{
    // The lines are the board's and the user's, written from left to right. In a window laid
    // out from right to left (-reverse) they read and scroll as they do otherwise: a selected
    // line stays where it stood, and with the handle at the left end of its bar the lines are
    // seen from their start.
    const QStringList lines { QStringLiteral("RD_ADC3=3FF"), QStringLiteral("Kommandos:"),
        QStringLiteral("WR_PORTA=").repeated(8), QStringLiteral("HELP") };
    const auto makePane = [&] {
        auto pane = std::make_unique<LogPane>();
        pane->setFont(m_pane->font());
        pane->resize(m_pane->size());
        // Neither pane draws a focus frame around its current row.
        pane->setFocusPolicy(Qt::NoFocus);
        for (const QString &line : lines)
            pane->appendLine(line);
        return pane;
    };
    const std::unique_ptr<LogPane> reference = makePane();
    reference->setLayoutDirection(Qt::LeftToRight);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const auto restore = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
    const std::unique_ptr<LogPane> reversed = makePane();
    QVERIFY(QGuiApplication::isRightToLeft());

    const auto shown = [](LogPane *pane) {
        pane->show();
        if (!QTest::qWaitForWindowExposed(pane))
            return QImage();
        if (!QTest::qWaitFor([pane] { return pane->model()->rowCount() == 4; }))
            return QImage();
        pane->selectionModel()->select(pane->model()->index(1, 0), QItemSelectionModel::Select);
        QScrollBar *bar = pane->horizontalScrollBar();
        bar->setValue(bar->minimum());
        const int leftAtMinimum = handleOf(bar).left();
        bar->setValue(bar->maximum());
        if (leftAtMinimum < handleOf(bar).left())
            bar->setValue(bar->minimum());
        QCoreApplication::processEvents();
        return pane->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage expected = shown(reference.get());
    QVERIFY(!expected.isNull());
    QVERIFY(reference->horizontalScrollBar()->maximum() > 0);
    QCOMPARE(shown(reversed.get()), expected);
}

void tst_LogPane::controlCharactersOfATypedLineShowInItsRow_data()
{
    // A line pasted into the command field keeps its line breaks, and goes out with them.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("other");
    QTest::newRow("line feed") << "HELP\nRD_ADC0"
                               << "HELP\nRD_ADC1";
    QTest::newRow("carriage return") << "HELP\rX"
                                     << "HELPX";
    QTest::newRow("line end pasted with the line") << "HELP\r\n"
                                                   << "HELP\n";
}

void tst_LogPane::controlCharactersOfATypedLineShowInItsRow()
{
    QFETCH(QString, line);
    QFETCH(QString, other);
    // Rows that went out differently look different: nothing of a line is hidden.
    m_pane->setFocusPolicy(Qt::NoFocus);
    m_pane->appendLine(line);
    m_pane->appendLine(other);
    QTRY_COMPARE(m_pane->model()->rowCount(), 2);
    const QImage shown = m_pane->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect first = m_pane->visualRect(m_pane->model()->index(0, 0));
    const QRect second = m_pane->visualRect(m_pane->model()->index(1, 0));
    QVERIFY(shown.copy(first) != shown.copy(second));
    // The text as stored is the line as sent.
    QCOMPARE(m_pane->line(0), line);
}

void tst_LogPane::copyPutsSelectedLinesInLogOrder()
{
    fill(30);
    QTRY_COMPARE(m_pane->model()->rowCount(), 30);
    QAbstractItemModel *model = m_pane->model();
    QItemSelectionModel *selection = m_pane->selectionModel();
    // Picked out of order and overlapping, as ctrl and shift clicks can leave them.
    selection->select(
        QItemSelection(model->index(20, 0), model->index(21, 0)), QItemSelectionModel::Select);
    selection->select(model->index(2, 0), QItemSelectionModel::Select);
    selection->select(
        QItemSelection(model->index(21, 0), model->index(22, 0)), QItemSelectionModel::Select);
    QGuiApplication::clipboard()->clear();

    m_pane->setFocus();
    QTest::keyClick(m_pane.get(), Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = expected(30);
    QCOMPARE(QGuiApplication::clipboard()->text(),
        QStringList({ lines.at(2), lines.at(20), lines.at(21), lines.at(22) })
            .join(QLatin1Char('\n')));
}

void tst_LogPane::pointerAndKeysSelectRows()
{
    fill(40);
    QTRY_COMPARE(m_pane->model()->rowCount(), 40);
    m_pane->scrollToTop();
    QAbstractItemModel *model = m_pane->model();
    const auto rowCentre
        = [&](int row) { return m_pane->visualRect(model->index(row, 0)).center(); };
    QWidget *viewport = m_pane->viewport();

    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(1));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, rowCentre(3));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, rowCentre(6));
    QTest::keyClick(m_pane.get(), Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = expected(40);
    QCOMPARE(QGuiApplication::clipboard()->text(),
        QStringList({ lines.at(1), lines.at(2), lines.at(3), lines.at(6) })
            .join(QLatin1Char('\n')));

    // From the current row to the end with the keyboard; the view follows the current row.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(2));
    QTest::keyClick(m_pane.get(), Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(m_pane->selectionModel()->selectedRows().size(), 38);
    QCOMPARE(m_pane->currentIndex().row(), 39);
    QVERIFY(viewport->rect().contains(m_pane->visualRect(m_pane->currentIndex())));
    QTest::keyClick(m_pane.get(), Qt::Key_Up);
    QCOMPARE(m_pane->currentIndex().row(), 38);
    QCOMPARE(m_pane->selectionModel()->selectedRows().size(), 1);

    // A step down from the bottom row of the view scrolls it by that row.
    m_pane->scrollToTop();
    const int bottomRow = viewport->height() / m_pane->rowHeight() - 1;
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(bottomRow));
    QTest::keyClick(m_pane.get(), Qt::Key_Down);
    QCOMPARE(m_pane->currentIndex().row(), bottomRow + 1);
    QVERIFY(viewport->rect().contains(m_pane->visualRect(m_pane->currentIndex())));
    QCOMPARE(m_pane->verticalScrollBar()->value(), 1);
}

void tst_LogPane::dragKeepsTheRowItBeganOnWhileTheViewScrolls_data()
{
    QTest::addColumn<int>("fontPixels");
    // Lines beyond those whose rows take a quarter of an int's range in pixels; -1: a short
    // log.
    QTest::addColumn<int>("linesPast");

    QTest::newRow("short log") << 16 << -1;
    // Nine days of both logs at 25 ms in the window's font; rows this tall pass it in a million
    // lines.
    QTest::newRow("log of more pixels than an int counts") << 500 << 50;
}

void tst_LogPane::dragKeepsTheRowItBeganOnWhileTheViewScrolls()
{
    QFETCH(int, fontPixels);
    QFETCH(int, linesPast);
    const int count = fillNumbered(fontPixels, linesPast);
    QTRY_COMPARE(m_pane->model()->rowCount(), count);
    m_pane->scrollToBottom();

    // Pressed on a row, dragged up, and the view scrolled up on the way, as it does when the
    // pointer leaves it or the wheel turns: the selection runs from the row under the pointer
    // to the row pressed on.
    QWidget *viewport = m_pane->viewport();
    const int top = m_pane->verticalScrollBar()->value();
    const auto rowCentre = [&](int row) {
        return QPointF(m_pane->visualRect(m_pane->model()->index(row, 0)).center());
    };
    const auto send
        = [&](QEvent::Type type, int row, Qt::MouseButton button, Qt::MouseButtons held) {
              const QPointF at = rowCentre(row);
              QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
              QCoreApplication::sendEvent(viewport, &event);
          };
    send(QEvent::MouseButtonPress, top + 2, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, top + 1, Qt::NoButton, Qt::LeftButton);
    m_pane->verticalScrollBar()->setValue(top - 3);
    send(QEvent::MouseMove, top - 3, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, top - 3, Qt::LeftButton, Qt::NoButton);

    QTest::keyClick(m_pane.get(), Qt::Key_C, Qt::ControlModifier);
    QStringList rows;
    for (int row = top - 3; row <= top + 2; ++row)
        rows.append(QString::number(row));
    QCOMPARE(QGuiApplication::clipboard()->text(), rows.join(QLatin1Char('\n')));
}

void tst_LogPane::shiftSelectsFromARowFarFromTheView_data()
{
    QTest::addColumn<int>("fontPixels");
    // As above.
    QTest::addColumn<int>("linesPast");
    // A click on the first line and the selection taken to the last, or the other way.
    QTest::addColumn<bool>("fromFirst");
    // Taken there by Shift+End (Shift+Home), or by a Shift-click on the line in view.
    QTest::addColumn<bool>("byKey");

    QTest::newRow("short log, down by key") << 16 << -1 << true << true;
    QTest::newRow("short log, up by click") << 16 << -1 << false << false;
    const char *const longLog = "log of more pixels than an int counts";
    QTest::addRow("%s, down by key", longLog) << 500 << 50 << true << true;
    QTest::addRow("%s, up by key", longLog) << 500 << 50 << false << true;
    QTest::addRow("%s, down by click", longLog) << 500 << 50 << true << false;
    QTest::addRow("%s, up by click", longLog) << 500 << 50 << false << false;
}

void tst_LogPane::shiftSelectsFromARowFarFromTheView()
{
    QFETCH(int, fontPixels);
    QFETCH(int, linesPast);
    QFETCH(bool, fromFirst);
    QFETCH(bool, byKey);
    const int count = fillNumbered(fontPixels, linesPast);
    QTRY_COMPARE(m_pane->model()->rowCount(), count);

    const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        if (row == 0)
            m_pane->scrollToTop();
        else
            m_pane->scrollToBottom();
        QTest::mouseClick(m_pane->viewport(), Qt::LeftButton, modifiers,
            m_pane->visualRect(m_pane->model()->index(row, 0)).center());
    };
    const int first = fromFirst ? 0 : count - 1;
    const int last = fromFirst ? count - 1 : 0;
    click(first, {});
    if (byKey)
        QTest::keyClick(m_pane.get(), fromFirst ? Qt::Key_End : Qt::Key_Home, Qt::ShiftModifier);
    else
        click(last, Qt::ShiftModifier);

    // Every line, in one range.
    const QItemSelection selection = m_pane->selectionModel()->selection();
    QCOMPARE(selection.size(), 1);
    QCOMPARE(selection.first().top(), 0);
    QCOMPARE(selection.first().bottom(), count - 1);
}

void tst_LogPane::selectAllThenCopy()
{
    m_pane->appendLine(QStringLiteral("Grüße"));
    fill(300);
    QTRY_COMPARE(m_pane->model()->rowCount(), 301);
    m_pane->setFocus();
    QTest::keyClick(m_pane.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_pane.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), m_pane->lines().join(QLatin1Char('\n')));
}

int tst_LogPane::fillNumbered(int fontPixels, int linesPast)
{
    QFont font = m_pane->font();
    font.setPixelSize(fontPixels);
    m_pane->setFont(font);
    const int rowHeight = m_pane->rowHeight();
    m_pane->resize(232, 6 * rowHeight);
    const int count
        = linesPast < 0 ? 200 : int(std::numeric_limits<int>::max() / 4 / rowHeight) + linesPast;
    for (int i = 0; i < count; ++i)
        m_pane->appendLine(QByteArrayView(QByteArray::number(i)));
    return count;
}

QStringList tst_LogPane::pickFromMenu(const QString &text)
{
    QStringList texts;
    // The menu runs its own event loop; it is served from inside that loop.
    QTimer::singleShot(0, this, [&texts, text] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            texts.append(
                action->isEnabled() ? action->text() : QStringLiteral("[%1]").arg(action->text()));
            if (action->text() == text && action->isEnabled())
                action->trigger();
        }
        menu->close();
    });
    const QPoint at = m_pane->viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, m_pane->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(m_pane->viewport(), &event);
    return texts;
}

void tst_LogPane::contextMenuCopiesAndSelects()
{
    fill(5);
    QTRY_COMPARE(m_pane->model()->rowCount(), 5);
    QGuiApplication::clipboard()->clear();

    const QStringList texts = pickFromMenu(QStringLiteral("Alles auswählen"));
    QCOMPARE(texts, QStringList({ "[Kopieren]", "Alles auswählen", "Speichern unter…" }));
    QCOMPARE(m_pane->selectionModel()->selectedRows().size(), 5);
    pickFromMenu(QStringLiteral("Kopieren"));
    QCOMPARE(QGuiApplication::clipboard()->text(), expected(5).join(QLatin1Char('\n')));
}

void tst_LogPane::menuKeyOpensTheMenuOnThePane_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("atBottom");
    const QStringList wide { QStringLiteral("OK"), QString(400, QLatin1Char('x')) };
    QTest::newRow("current row beside a wide line") << wide << 0 << false;
    QTest::newRow("current row scrolled out of view") << expected(300) << 0 << true;
    QTest::newRow("no current row") << wide << -1 << false;
}

void tst_LogPane::menuKeyOpensTheMenuOnThePane()
{
    QFETCH(QStringList, lines);
    QFETCH(int, current);
    QFETCH(bool, atBottom);
    for (const QString &line : lines)
        m_pane->appendLine(line);
    QTRY_COMPARE(m_pane->model()->rowCount(), lines.size());
    if (current >= 0)
        m_pane->setCurrentIndex(m_pane->model()->index(current, 0));
    if (atBottom)
        m_pane->scrollToBottom();
    m_pane->setFocus();

    QRect menuPlace;
    QTimer::singleShot(0, this, [&menuPlace] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            menuPlace = menu->geometry();
            menu->close();
        }
    });
    // As the window system hands the menu key on: to the focus widget, at the middle of the
    // rectangle it gives for its cursor.
    const QPoint at = m_pane->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, m_pane->mapToGlobal(at));
    QCoreApplication::sendEvent(m_pane.get(), &event);

    QVERIFY(menuPlace.isValid());
    const QRect pane(m_pane->mapToGlobal(QPoint(0, 0)), m_pane->size());
    QVERIFY2(pane.contains(menuPlace.topLeft()),
        qPrintable(QStringLiteral("menu at %1, %2").arg(menuPlace.x()).arg(menuPlace.y())));
}

void tst_LogPane::typingChangesNothing()
{
    fill(5);
    QTRY_COMPARE(m_pane->model()->rowCount(), 5);
    m_pane->setCurrentIndex(m_pane->model()->index(1, 0));
    m_pane->setFocus();
    QTest::keyClicks(m_pane.get(), QStringLiteral("xyz"));
    for (const int key : { Qt::Key_Return, Qt::Key_F2, Qt::Key_Delete, Qt::Key_Backspace })
        QTest::keyClick(m_pane.get(), Qt::Key(key));
    QTest::mouseDClick(m_pane->viewport(), Qt::LeftButton, {},
        m_pane->visualRect(m_pane->model()->index(1, 0)).center());
    QVERIFY(m_pane->findChildren<QLineEdit *>().isEmpty());
    QCOMPARE(m_pane->lines(), expected(5));
}

void tst_LogPane::savedFileHoldsThePanesLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("shown");
    QTest::newRow("empty pane") << QStringList() << true;
    QTest::newRow("answers and typed text")
        << (expected(40) + QStringList { "Grüße", "", "µs ± 5 €" }) << true;
    QTest::newRow("lines not yet shown") << expected(40) << false;
}

void tst_LogPane::savedFileHoldsThePanesLines()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, shown);
    for (const QString &line : lines)
        m_pane->appendLine(line);
    if (shown)
        QTRY_COMPARE(m_pane->model()->rowCount(), lines.size());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Empfangs-Puffer.txt"));
    QSignalSpy failed(m_pane.get(), &LogPane::saveFailed);
    QVERIFY(failed.isValid());

    QVERIFY(m_pane->saveLines(path));
    m_pane->waitForSaved();

    QVERIFY(!m_pane->isSaving());
    QCOMPARE(fileContent(path), withLineFeeds(lines));
    QCOMPARE(failed.count(), 0);
    QVERIFY(!m_pane->findChild<QProgressDialog *>());
}

void tst_LogPane::paneTakesLinesWhileSaving()
{
    // Several blocks of the writer, so that the save is held with blocks still to write.
    const QStringList before = expected(200000);
    for (const QString &line : before)
        m_pane->appendLine(line);
    QTRY_COMPARE(m_pane->model()->rowCount(), before.size());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    HeldSave held(*m_pane);

    QVERIFY(m_pane->saveLines(path));
    QVERIFY(held.reached());

    // While the save runs: the pane takes and shows lines, offers no second save, and has a
    // progress dialog ready that shows itself after a second.
    QVERIFY(m_pane->isSaving());
    // No event has been handled since the save began, so no time for the dialog to show.
    auto *progress = m_pane->findChild<QProgressDialog *>();
    QVERIFY(progress);
    QVERIFY(!progress->isVisible());
    QCOMPARE(progress->minimumDuration(), 1000);
    QCOMPARE(progress->labelText(), QStringLiteral("Protokoll wird gespeichert …"));
    QVERIFY(!progress->isModal());
    QVERIFY(!m_pane->saveLines(dir.filePath(QStringLiteral("second.txt"))));
    QCOMPARE(pickFromMenu(QString()),
        QStringList({ "[Kopieren]", "Alles auswählen", "[Speichern unter…]" }));
    m_pane->appendLine(QStringLiteral("during the save"));
    QTRY_COMPARE(m_pane->model()->rowCount(), before.size() + 1);
    m_pane->clear();
    m_pane->appendLine(QStringLiteral("after the clear"));
    QTRY_COMPARE(m_pane->model()->rowCount(), 1);

    held.release();
    m_pane->waitForSaved();

    QCOMPARE(fileContent(path), withLineFeeds(before));
    QCOMPARE(m_pane->lines(), QStringList { "after the clear" });
    QVERIFY(!m_pane->findChild<QProgressDialog *>());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("second.txt"))));
}

void tst_LogPane::failedSaveIsReportedOnce()
{
    fill(10);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("missing/log.txt"));
    QSignalSpy failed(m_pane.get(), &LogPane::saveFailed);
    QVERIFY(failed.isValid());

    QVERIFY(m_pane->saveLines(path));
    m_pane->waitForSaved();
    QCoreApplication::processEvents();

    QCOMPARE(failed.count(), 1);
    const QString reason = failed.first().first().toString();
    QVERIFY2(reason.startsWith(QStringLiteral("Die Datei %1 kann nicht angelegt werden")
                                   .arg(QDir::toNativeSeparators(path))),
        qPrintable(reason));
    QVERIFY(QDir(dir.path()).isEmpty());
    QVERIFY(!m_pane->findChild<QProgressDialog *>());
}

void tst_LogPane::cancelFromTheProgressDialogLeavesNoFile()
{
    for (const QString &line : expected(200000))
        m_pane->appendLine(line);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    QSignalSpy failed(m_pane.get(), &LogPane::saveFailed);
    QVERIFY(failed.isValid());
    HeldSave held(*m_pane);
    QVERIFY(m_pane->saveLines(path));
    QVERIFY(held.reached());

    // As after a second: the dialog shows, and the user clicks its button.
    auto *progress = m_pane->findChild<QProgressDialog *>();
    QVERIFY(progress);
    progress->show();
    QVERIFY(QTest::qWaitForWindowExposed(progress));
    auto *cancel = progress->findChild<QPushButton *>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("Abbrechen"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    held.release();
    m_pane->waitForSaved();

    QVERIFY(QDir(dir.path()).isEmpty());
    QCOMPARE(failed.count(), 0);
    QVERIFY(!m_pane->findChild<QProgressDialog *>());
}

void tst_LogPane::closedProgressDialogCancelsOnlyWhileTheProgramRuns_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("saved");
    QTest::newRow("the user closes the dialog") << "dialog" << false;
    // The last window closed makes the application quit, which closes the windows left.
    QTest::newRow("the program ends as its window is closed") << "window" << true;
    // A session that ends asks the application to quit with its windows still open.
    QTest::newRow("the session ends the program") << "session" << true;
}

void tst_LogPane::closedProgressDialogCancelsOnlyWhileTheProgramRuns()
{
    QFETCH(QString, ending);
    QFETCH(bool, saved);
    // Asking the application to quit ends its event loops; a loop run to its end lets later
    // ones run again.
    const auto carryOn = qScopeGuard([] {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    });
    // More lines than one block of the file takes, so that the save can still stop.
    const QStringList lines = expected(200000);
    for (const QString &line : lines)
        m_pane->appendLine(line);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    HeldSave held(*m_pane);
    QVERIFY(m_pane->saveLines(path));
    QVERIFY(held.reached());
    // As after a second.
    auto *progress = m_pane->findChild<QProgressDialog *>();
    QVERIFY(progress);
    progress->show();
    QVERIFY(QTest::qWaitForWindowExposed(progress));

    if (ending == QLatin1String("dialog")) {
        progress->close();
    } else {
        if (ending == QLatin1String("window"))
            m_pane->close();
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
    }
    held.release();
    m_pane->waitForSaved();

    if (saved)
        QCOMPARE(fileContent(path), (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    else
        QVERIFY(QDir(dir.path()).isEmpty());
}

void tst_LogPane::selectionIsOfferedForAMiddleClickPaste()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        QSKIP("this platform has no primary selection (the offscreen platform keeps only the "
              "clipboard)");
    fill(30);
    m_pane->appendLine(QStringLiteral("Grüße"));
    QTRY_COMPARE(m_pane->model()->rowCount(), 31);
    QAbstractItemModel *model = m_pane->model();
    QItemSelectionModel *selection = m_pane->selectionModel();
    const QStringList lines = m_pane->lines();

    selection->select(
        QItemSelection(model->index(20, 0), model->index(22, 0)), QItemSelectionModel::Select);
    QCOMPARE(clipboard->text(QClipboard::Selection),
        QStringList({ lines.at(20), lines.at(21), lines.at(22) }).join(QLatin1Char('\n')));

    selection->select(model->index(30, 0), QItemSelectionModel::Select);
    selection->select(model->index(2, 0), QItemSelectionModel::Select);
    const QString offered
        = QStringList({ lines.at(2), lines.at(20), lines.at(21), lines.at(22), lines.at(30) })
              .join(QLatin1Char('\n'));
    QCOMPARE(clipboard->text(QClipboard::Selection), offered);
    // The clipboard proper stays as it was, and a clear keeps what was offered.
    QVERIFY(clipboard->text(QClipboard::Clipboard) != offered);
    m_pane->clear();
    QCOMPARE(clipboard->text(QClipboard::Selection), offered);
}

void tst_LogPane::offeredLinesAreEachRowOnceAndFollowTheNewSelection()
{
    // What a middle-click paste gets, built as the pane builds it.
    LogModel log;
    for (const QString &line : expected(6))
        log.append(line.toUtf8());
    const QStringList lines = expected(6);
    SelectedLines offered(log.snapshot(), { { 1, 3 }, { 2, 4 } });
    const auto pasted = [&offered] { return static_cast<const QMimeData &>(offered).text(); };
    QCOMPARE(pasted(), QStringList(lines.mid(1, 4)).join(QLatin1Char('\n')));

    // The log is cleared with the selection offered, then the user selects anew.
    offered.keepTextOnly();
    QCOMPARE(pasted(), QStringList(lines.mid(1, 4)).join(QLatin1Char('\n')));
    log.clear();
    log.append(QStringLiteral("Grüße").toUtf8());
    offered.reselect(log.snapshot(), { { 0, 0 } });
    QCOMPARE(pasted(), QStringLiteral("Grüße"));
}

void tst_LogPane::saveAsWritesOnlyTheChosenFile_data()
{
    QTest::addColumn<bool>("choose");
    QTest::newRow("dialog cancelled") << false;
    QTest::newRow("name chosen") << true;
}

void tst_LogPane::saveAsWritesOnlyTheChosenFile()
{
    QFETCH(bool, choose);
    fill(20);
    QTRY_COMPARE(m_pane->model()->rowCount(), 20);
    const QString target = m_home->filePath(QStringLiteral("chosen.txt"));
    QString caption;
    QString suggested;
    // The dialog runs its own event loop; it is answered from inside that loop.
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        answer.stop();
        caption = dialog->windowTitle();
        suggested = dialog->selectedFiles().value(0);
        if (!choose) {
            dialog->reject();
            return;
        }
        // Into the name field, as typed: selectFile() leaves a field that has the focus alone.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(target);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    answer.start(10);

    pickFromMenu(QStringLiteral("Speichern unter…"));
    m_pane->waitForSaved();

    QCOMPARE(caption, QStringLiteral("Protokoll speichern"));
    QCOMPARE(suggested, m_home->filePath(QStringLiteral("Protokoll.txt")));
    QStringList written;
    QDirIterator files(m_home->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        written.append(files.next());
    QCOMPARE(written, choose ? QStringList { target } : QStringList());
    if (choose) {
        QCOMPARE(fileContent(target), withLineFeeds(expected(20)));
        QVERIFY(QFile::remove(target));
    }
}

QTEST_MAIN(tst_LogPane)
#include "tst_log_pane.moc"
