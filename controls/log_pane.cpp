// A log pane's lines: storing and showing them, copying and saving them, the menu and the
// keys.

#include "controls/log_pane.h"

#include "controls/log_model.h"
#include "controls/log_saver.h"
#include "controls/log_scroll_bar.h"
#include "controls/save_file.h"
#include "controls/selected_lines.h"
#include "link/frame_clock.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressDialog>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// The progress of a save. Its button, the Escape key and closing it stop the save while the
// program runs. The program that ends, its last window closed or its session ended, closes
// every window left, this one too: the save then goes on to its end, for which the window's
// destructor waits.
class SaveProgress : public QProgressDialog
{
public:
    SaveProgress(const QString &label, const QString &cancelText, int steps, QWidget *parent)
        : QProgressDialog(label, cancelText, 0, steps, parent)
    {
        // The application hears that it is to quit before it closes its windows.
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
            m_ending = true;
        return false;
    }

    void closeEvent(QCloseEvent *event) override
    {
        if (m_ending)
            event->accept();
        else
            QProgressDialog::closeEvent(event);
    }

private:
    bool m_ending = false;
};

} // namespace

LogPane::LogPane(QWidget *parent)
    : QListView(parent)
    , m_model(new LogModel(this))
{
    setVerticalScrollBar(new LogScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new LogScrollBar(Qt::Horizontal, this));
    setModel(m_model);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setWordWrap(false);
    setWrapping(false);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // The lines are the board's and the user's, written from left to right, and the rows are
    // placed and scrolled from the left: a window laid out from right to left (-reverse)
    // mirrored the horizontal bar alone, so that its handle moved against the lines, and a
    // selected row, which the item delegate draws, aligned its text to the other end.
    setLayoutDirection(Qt::LeftToRight);

    connect(FrameClock::instance(), &FrameClock::publish, this, [this] {
        if (std::exchange(m_flushDue, false))
            flush();
    });
    updateMetrics();

    connect(
        selectionModel(), &QItemSelectionModel::selectionChanged, this, &LogPane::offerSelection);

    m_saver = new LogSaver(this);
    connect(m_saver, &LogSaver::finished, this,
        [this](LogSaver::Outcome outcome, const QString &error) {
            delete m_progress;
            m_progress = nullptr;
            if (outcome == LogSaver::Outcome::Failed)
                emit saveFailed(error);
        });
}

LogPane::~LogPane() = default;

void LogPane::appendLine(QByteArrayView utf8)
{
    m_model->append(utf8);
    // New lines are shown at the end of the frame, together; a pane out of view shows them
    // when it comes into view.
    if (m_flushDue || !isVisible())
        return;
    m_flushDue = true;
    FrameClock::instance()->request();
}

void LogPane::appendLine(const QString &line)
{
    appendLine(QByteArrayView(line.toUtf8()));
}

void LogPane::clear()
{
    m_flushDue = false;
    if (m_offered)
        m_offered->keepTextOnly();
    m_model->clear();
    m_contentWidth = 0;
    updateGeometries();
}

qsizetype LogPane::lineCount() const
{
    return m_model->lineCount();
}

QString LogPane::line(qsizetype index) const
{
    return m_model->line(index);
}

QStringList LogPane::lines() const
{
    QStringList result;
    result.reserve(m_model->lineCount());
    for (qsizetype i = 0; i < m_model->lineCount(); ++i)
        result.append(m_model->line(i));
    return result;
}

LogPane::Spans LogPane::selectedSpans() const
{
    Spans spans;
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        if (range.isValid() && range.model() == m_model)
            spans.emplace_back(range.top(), range.bottom());
    }
    // Ranges come in the order the user picked them; the lines keep the log's order.
    std::sort(spans.begin(), spans.end());
    return spans;
}

void LogPane::copySelection() const
{
    const Spans spans = selectedSpans();
    if (spans.empty())
        return;
    QGuiApplication::clipboard()->setText(
        QString::fromUtf8(SelectedLines::join(m_model->snapshot(), spans)));
}

void LogPane::offerSelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return;
    Spans spans = selectedSpans();
    // An emptied selection leaves the last one offered, as terminals do.
    if (spans.empty())
        return;
    // The clipboard deletes what it was given once another selection takes its place, here or
    // in another program; until then the one offered is brought up to date.
    if (m_offered) {
        m_offered->reselect(m_model->snapshot(), std::move(spans));
        return;
    }
    auto *offered = new SelectedLines(m_model->snapshot(), std::move(spans));
    m_offered = offered;
    clipboard->setMimeData(offered, QClipboard::Selection);
}

void LogPane::saveAs()
{
    // A name to start from: the caption of the pane's group box.
    QString name = tr("Protokoll");
    if (auto *box = qobject_cast<QGroupBox *>(parentWidget()); box && !box->title().isEmpty())
        name = box->title();
    const QString path = SaveFile::askPath(this, tr("Protokoll speichern"),
        name + QStringLiteral(".txt"), tr("Textdateien (*.txt);;Alle Dateien (*)"));
    if (!path.isEmpty())
        saveLines(path);
}

bool LogPane::saveLines(const QString &path)
{
    if (!m_saver->start(m_model->snapshot(), path))
        return false;
    auto *progress = new SaveProgress(
        tr("Protokoll wird gespeichert …"), tr("Abbrechen"), ProgressSteps, this);
    progress->setObjectName(QStringLiteral("SaveProgress"));
    progress->setWindowTitle(tr("Protokoll speichern"));
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    // It shows itself once the save has taken that long. It hears of the progress only once
    // it shows: told earlier, it would show as soon as it guessed the save to take longer.
    progress->setMinimumDuration(1000);
    progress->setValue(0);
    connect(progress, &QProgressDialog::canceled, m_saver, &LogSaver::cancel);
    connect(
        m_saver, &LogSaver::progressed, progress, [progress](qsizetype written, qsizetype total) {
            if (progress->isVisible())
                progress->setValue(int(written * ProgressSteps / qMax<qsizetype>(1, total)));
        });
    m_progress = progress;
    return true;
}

bool LogPane::isSaving() const
{
    return m_saver->isRunning();
}

void LogPane::waitForSaved()
{
    m_saver->waitForFinished();
}

void LogPane::keyboardSearch(const QString &) { }

void LogPane::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copySelection();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
        && event->modifiers() == Qt::NoModifier) {
        horizontalScrollBar()->triggerAction(event->key() == Qt::Key_Left
                ? QAbstractSlider::SliderSingleStepSub
                : QAbstractSlider::SliderSingleStepAdd);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void LogPane::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(tr("Kopieren"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(selectionModel()->hasSelection());
    connect(copy, &QAction::triggered, this, &LogPane::copySelection);
    QAction *all = menu.addAction(tr("Alles auswählen"));
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(m_model->rowCount() > 0);
    connect(all, &QAction::triggered, this, &LogPane::selectAll);
    QAction *save = menu.addAction(tr("Speichern unter…"));
    save->setEnabled(!isSaving());
    connect(save, &QAction::triggered, this, &LogPane::saveAs);
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The menu key opens the menu at the middle of the current row: every row is as wide
        // as the widest line, and the row may have scrolled out of view. It opens at the part
        // of the row in view, or at the top left corner of the lines.
        const QRect shown = visualRect(currentIndex()).intersected(viewport()->rect());
        at = viewport()->mapToGlobal(shown.isEmpty() ? QPoint(0, 0) : shown.center());
    }
    menu.exec(at);
    event->accept();
}

void LogPane::resizeEvent(QResizeEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    const bool atBottom = bar->value() == bar->maximum();
    // QListView's resize handling would lay out all rows again.
    QAbstractItemView::resizeEvent(event);
    if (atBottom)
        bar->setValue(bar->maximum());
}

void LogPane::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    flush();
}

void LogPane::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateMetrics();
        // Rare, and the only time that all lines are measured again.
        m_contentWidth = 0;
        fitWidth(0, m_model->rowCount() - 1);
        updateGeometries();
        viewport()->update();
    }
}

void LogPane::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // QListView's version throws its layout away and lays out every row again.
    QAbstractItemView::rowsInserted(parent, start, end);
    // The new rows may cover the blank strip below the last row; that strip has been painted
    // blank and would otherwise be scrolled up as it is.
    viewport()->update(
        visualRegionForSelection(QItemSelection(m_model->index(start), m_model->index(end))));
    updateGeometries();
}

void LogPane::flush()
{
    const int first = m_model->rowCount();
    if (!m_model->publish())
        return;
    const int widthBefore = m_contentWidth;
    fitWidth(first, m_model->rowCount() - 1);
    if (m_contentWidth != widthBefore)
        updateGeometries();
    scrollToBottom();
}

void LogPane::updateMetrics()
{
    const QFontMetrics metrics = fontMetrics();
    m_rowHeight = qMax(1, metrics.lineSpacing());
    const QFontMetricsF exact(font());
    for (int c = 0; c < int(m_asciiAdvance.size()); ++c)
        m_asciiAdvance[size_t(c)] = exact.horizontalAdvance(QLatin1Char(char(' ' + c)));
    // Where QStyledItemDelegate puts a line's baseline: its ascent below a line box centred in
    // the row as QStyle::alignedRect centres, each height halved by itself. Halving their
    // difference instead puts the line a pixel off for some heights (a row of 20 pixels and
    // a line of 19), and the row's text moved when it was selected.
    m_textAscent = exact.ascent();
    const int lineHeight = int(std::ceil(exact.ascent() + exact.descent()));
    m_textTop = m_rowHeight / 2 - lineHeight / 2;
    // The margins QStyledItemDelegate keeps on either side of an item's text.
    m_textMargins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 1;
}

void LogPane::fitWidth(int first, int last)
{
    for (int row = first; row <= last; ++row)
        m_contentWidth = qMax(m_contentWidth, lineWidth(m_model->lineUtf8(row)));
}

int LogPane::lineWidth(QByteArrayView utf8) const
{
    qreal width = 0;
    for (const char c : utf8) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code > 0x7E)
            return fontMetrics().horizontalAdvance(LogModel::shownText(utf8)) + m_textMargins;
        width += m_asciiAdvance[code - 0x20];
    }
    return int(std::ceil(width)) + m_textMargins;
}
