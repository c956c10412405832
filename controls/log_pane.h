#pragma once

#include <QByteArray>
#include <QListView>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include <array>
#include <utility>
#include <vector>

class LogModel;
class LogSaver;
class QProgressDialog;
class QScrollBar;
class SelectedLines;

// A read-only log of text lines without a limit on their number: a virtualized list over a
// compact store (the text in large chunks plus an offset per line). Lines appended during a
// frame of the program's frame clock are shown together at its end, scrolled to the newest;
// while out of view not before the pane comes into view. Lines can be selected and copied
// (Ctrl+C, context menu, and as the primary selection where the system has one), and all
// lines saved to a file (context menu); nothing wraps.
//
// Every row is one text line high, so the pane places rows by arithmetic instead of
// QListView's own layout, which walks all rows again after every insertion.
class LogPane : public QListView
{
    Q_OBJECT
public:
    explicit LogPane(QWidget *parent = nullptr);
    ~LogPane() override;

    // Adds one line (UTF-8) after the last.
    void appendLine(QByteArrayView utf8);
    void appendLine(const QString &line);
    // Removes all lines, also those not yet shown.
    void clear();

    qsizetype lineCount() const;
    QString line(qsizetype index) const;
    QStringList lines() const;

    // Copies the selected lines to the clipboard, one per line.
    void copySelection() const;

    // "Speichern unter…": asks for a file name, then saves the lines there (saveLines).
    void saveAs();
    // Saves all lines as they are now to path, each ended by a line feed, while the pane
    // goes on taking lines; a progress dialog shows if it takes longer than a second. Returns
    // at once; false while a save is running.
    bool saveLines(const QString &path);
    bool isSaving() const;
    // Blocks until a running save has ended and its outcome has been handled.
    void waitForSaved();
    // What writes the lines, for watching a save as it goes.
    LogSaver *saver() const { return m_saver; }

    // Height of every row: one line of the pane's font.
    int rowHeight() const { return m_rowHeight; }

    // Rows placed by arithmetic; the vertical scroll bar counts rows, the horizontal one pixels.
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void doItemsLayout() override;
    // Typed text neither edits nor searches: a search over millions of lines would stall
    // the window.
    void keyboardSearch(const QString &search) override;

signals:
    // A save failed; reason says why, in German, with the system's own words. Raised once
    // per failed save; a cancelled save raises nothing.
    void saveFailed(const QString &reason);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    QSize viewportSizeHint() const override;

protected slots:
    void updateGeometries() override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;

private:
    using Spans = std::vector<std::pair<int, int>>;
    // The progress dialog counts in steps of a thousandth.
    static constexpr int ProgressSteps = 1000;

    // The selected rows as sorted ranges, first and last row of each.
    Spans selectedSpans() const;
    // Offers the selected lines as the primary selection, for a middle-click paste.
    void offerSelection();

    // Shows the lines appended since it last ran and scrolls to the newest; runs at the end of
    // the frame in which they were appended, or when the pane comes into view.
    void flush();
    // Row height and character widths for the current font and style.
    void updateMetrics();
    // Sets a bar's range from 0 without the scroll area hearing of it.
    static void setRangeQuietly(QScrollBar *bar, int maximum);
    // Widens the scrollable width to hold the rows first..last, where they are wider.
    void fitWidth(int first, int last);
    // Width of a line with the item's margins; by the character table for printable ASCII,
    // which is what the link logs, so that a line costs no text shaping.
    int lineWidth(QByteArrayView utf8) const;
    int topRow() const;
    // Rows that fit into the viewport entirely, at least one.
    int pageRows() const;
    // The row at a viewport y, counted from the first row; may lie outside the rows.
    qint64 rowAtY(int y) const;

    LogModel *m_model = nullptr;
    // Lines were appended that the next frame shows.
    bool m_flushDue = false;
    LogSaver *m_saver = nullptr;
    // Shown by itself once a save has taken a second; gone when the save ends.
    QProgressDialog *m_progress = nullptr;
    // What this pane offers as the primary selection, while the clipboard holds it.
    QPointer<SelectedLines> m_offered;
    int m_rowHeight = 1;
    int m_textMargins = 0;
    int m_textTop = 0;
    qreal m_textAscent = 0;
    // In fractions of a pixel, as the text is laid out: rounded a character at a time, a long
    // line would add up to less than it takes.
    std::array<qreal, 95> m_asciiAdvance {};
    int m_contentWidth = 0;
    // The row the vertical offset counts from, moved to the top row whenever the view scrolls
    // out of an int's reach of it. The item view uses the offset only to follow the rows that
    // scroll by during a drag, so it is exact where it counts, however many pixels the rows
    // above the view take.
    qint64 m_offsetRow = 0;
};
