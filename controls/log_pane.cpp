#include "controls/log_pane.h"

#include "controls/log_model.h"
#include "controls/log_scroll_bar.h"
#include "link/frame_clock.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Viewport coordinates of rows far away from the view would overflow int; any value well
// outside the viewport serves them.
int clampCoordinate(qint64 value)
{
    constexpr qint64 limit = std::numeric_limits<int>::max() / 4;
    return int(std::clamp(value, -limit, limit));
}

// Text that every font draws glyph by glyph, without marks placed over letters.
bool isPrintableAscii(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E;
    });
}

} // namespace

LogPane::LogPane(QWidget *parent)
    : QListView(parent)
    , m_model(new LogModel(this))
{
    setVerticalScrollBar(new LogScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new LogScrollBar(Qt::Horizontal, this));
    // The scroll area lays out its bars anew on every range change, which repaints both bars
    // and all behind them; a growing log changes the range on every pass. The pane asks for
    // that layout itself when a bar is to appear or go.
    for (QScrollBar *bar : { verticalScrollBar(), horizontalScrollBar() }) {
        m_layoutsBarsItself = QObject::disconnect(bar, SIGNAL(rangeChanged(int, int)), this,
                                  SLOT(_q_showOrHideScrollBars()))
            && m_layoutsBarsItself;
    }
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

    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &LogPane::flush);
    updateMetrics();
}

LogPane::~LogPane() = default;

void LogPane::appendLine(QByteArrayView utf8)
{
    m_model->append(utf8);
    // A pane out of view shows its new lines when it comes into view.
    if (m_flushTimer.isActive() || !isVisible())
        return;
    // A flood of lines is shown a frame at a time, an occasional line at once.
    const qint64 since = m_sinceFlush.isValid() ? m_sinceFlush.elapsed() : Quorlin::FrameMs;
    m_flushTimer.start(int(qMax<qint64>(0, Quorlin::FrameMs - since)));
}

void LogPane::appendLine(const QString &line)
{
    appendLine(QByteArrayView(line.toUtf8()));
}

void LogPane::clear()
{
    m_flushTimer.stop();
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

void LogPane::copySelection() const
{
    std::vector<std::pair<int, int>> spans;
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        if (range.isValid() && range.model() == m_model)
            spans.emplace_back(range.top(), range.bottom());
    }
    if (spans.empty())
        return;
    // Ranges come in the order the user picked them; the copy keeps the log's order.
    std::sort(spans.begin(), spans.end());

    QByteArray text;
    int next = 0;
    bool first = true;
    for (auto [top, bottom] : spans) {
        for (int row = qMax(top, next); row <= bottom; ++row) {
            if (!first)
                text.append('\n');
            text.append(m_model->lineUtf8(row));
            first = false;
        }
        next = qMax(next, bottom + 1);
    }
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
}

QRect LogPane::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != m_model)
        return {};
    const qint64 y = (qint64(index.row()) - topRow()) * m_rowHeight;
    return { -horizontalOffset(), clampCoordinate(y), qMax(m_contentWidth, viewport()->width()),
        m_rowHeight };
}

void LogPane::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != m_model)
        return;
    const int row = index.row();
    const int top = topRow();
    const int page = pageRows();
    int newTop = top;
    switch (hint) {
    case EnsureVisible:
        if (row < top)
            newTop = row;
        else if (row >= top + page)
            newTop = row - page + 1;
        break;
    case PositionAtTop:
        newTop = row;
        break;
    case PositionAtBottom:
        newTop = row - page + 1;
        break;
    case PositionAtCenter:
        newTop = row - page / 2;
        break;
    }
    verticalScrollBar()->setValue(newTop);
}

QModelIndex LogPane::indexAt(const QPoint &point) const
{
    const qint64 row = rowAtY(point.y());
    if (row < 0 || row >= m_model->rowCount())
        return {};
    return m_model->index(int(row));
}

void LogPane::doItemsLayout()
{
    // Skips QListView's layout pass over all rows; rows are placed by arithmetic.
    QAbstractItemView::doItemsLayout();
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
    QAction *all = menu.addAction(tr("Alles markieren"));
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(m_model->rowCount() > 0);
    connect(all, &QAction::triggered, this, &LogPane::selectAll);
    menu.exec(event->globalPos());
    event->accept();
}

void LogPane::paintEvent(QPaintEvent *event)
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    // A scroll by a row repaints a strip at each end; the bounding rectangle of the two would
    // be the whole viewport.
    std::vector<std::pair<qint64, qint64>> spans;
    for (const QRect &area : event->region()) {
        const qint64 first = qMax<qint64>(0, rowAtY(area.top()));
        const qint64 last = qMin<qint64>(rows - 1, rowAtY(area.bottom()));
        if (first <= last)
            spans.emplace_back(first, last);
    }
    if (spans.empty())
        return;
    std::sort(spans.begin(), spans.end());

    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State baseState = option.state;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QItemSelectionModel *selection = selectionModel();
    QPalette::ColorGroup group = isEnabled() ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(baseState & QStyle::State_Active))
        group = QPalette::Inactive;
    // Plain rows are printable ASCII, which reads the same without text shaping, at a
    // fraction of the cost; other rows go through the delegate with the pane's own font.
    QFont plainFont = option.font;
    plainFont.setStyleStrategy(QFont::PreferNoShaping);
    painter.setFont(plainFont);
    painter.setPen(option.palette.color(group, QPalette::Text));

    qint64 next = 0;
    for (const auto &[first, last] : spans) {
        for (qint64 row = qMax(first, next); row <= last; ++row) {
            const QModelIndex index = m_model->index(int(row));
            option.rect = visualRect(index);
            option.state = baseState;
            if (selection->isSelected(index))
                option.state |= QStyle::State_Selected;
            if (focus && index == current)
                option.state |= QStyle::State_HasFocus;
            const QByteArrayView text = m_model->lineUtf8(row);
            if ((option.state & (QStyle::State_Selected | QStyle::State_HasFocus))
                || !isPrintableAscii(text)) {
                painter.setClipping(false);
                itemDelegateForIndex(index)->paint(&painter, option, index);
                painter.setFont(plainFont);
                painter.setPen(option.palette.color(group, QPalette::Text));
                continue;
            }
            // A plain row is its text alone, placed and clipped as the item delegate does it;
            // the delegate's layout and style calls cost more than the text itself.
            painter.setClipRect(option.rect);
            painter.drawText(QPointF(option.rect.left() + m_textMargins / 2,
                                 option.rect.top() + m_textTop + m_textAscent),
                QString::fromLatin1(text));
        }
        next = qMax(next, last + 1);
    }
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

void LogPane::scrollContentsBy(int dx, int dy)
{
    // The vertical bar counts rows, the horizontal one pixels.
    const qint64 pixelsY = qint64(dy) * m_rowHeight;
    if (qAbs(pixelsY) >= viewport()->height() || qAbs(dx) >= viewport()->width())
        viewport()->update();
    else
        viewport()->scroll(dx, int(pixelsY));
}

QModelIndex LogPane::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return m_model->index(cursorAction == MoveEnd ? rows - 1 : 0);

    qint64 row = current.row();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        row -= 1;
        break;
    case MoveDown:
    case MoveNext:
        row += 1;
        break;
    case MovePageUp:
        row -= pageRows();
        break;
    case MovePageDown:
        row += pageRows();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return m_model->index(int(std::clamp<qint64>(row, 0, rows - 1)));
}

int LogPane::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int LogPane::verticalOffset() const
{
    return clampCoordinate(qint64(topRow()) * m_rowHeight);
}

bool LogPane::isIndexHidden(const QModelIndex &) const
{
    return false;
}

void LogPane::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    QItemSelection selection;
    const int rows = m_model->rowCount();
    const QRect area = rect.normalized();
    const qint64 first = rowAtY(area.top());
    const qint64 last = rowAtY(area.bottom());
    if (rows > 0 && last >= 0 && first < rows) {
        selection.select(m_model->index(int(qMax<qint64>(first, 0))),
            m_model->index(int(qMin<qint64>(last, rows - 1))));
    }
    selectionModel()->select(selection, command);
}

QRegion LogPane::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const int height = viewport()->height();
    for (const QItemSelectionRange &range : selection) {
        if (!range.isValid() || range.model() != m_model)
            continue;
        const qint64 top = (qint64(range.top()) - topRow()) * m_rowHeight;
        const qint64 bottom = (qint64(range.bottom()) + 1 - topRow()) * m_rowHeight;
        const int clippedTop = int(std::clamp<qint64>(top, 0, height));
        const int clippedBottom = int(std::clamp<qint64>(bottom, 0, height));
        if (clippedBottom > clippedTop)
            region += QRect(0, clippedTop, viewport()->width(), clippedBottom - clippedTop);
    }
    return region;
}

QSize LogPane::viewportSizeHint() const
{
    return { m_contentWidth, clampCoordinate(qint64(m_model->rowCount()) * m_rowHeight) };
}

void LogPane::updateGeometries()
{
    QScrollBar *vertical = verticalScrollBar();
    QScrollBar *horizontal = horizontalScrollBar();
    const bool verticalNeeded = vertical->minimum() < vertical->maximum();
    const bool horizontalNeeded = horizontal->minimum() < horizontal->maximum();

    const int page = pageRows();
    vertical->setSingleStep(1);
    vertical->setPageStep(page);
    vertical->setRange(0, qMax(0, m_model->rowCount() - page));

    horizontal->setSingleStep(qMax(1, fontMetrics().averageCharWidth() * 2));
    horizontal->setPageStep(viewport()->width());
    horizontal->setRange(0, qMax(0, m_contentWidth - viewport()->width()));

    const bool verticalChanged = verticalNeeded != (vertical->minimum() < vertical->maximum());
    const bool horizontalChanged
        = horizontalNeeded != (horizontal->minimum() < horizontal->maximum());
    if (m_layoutsBarsItself
        && ((verticalChanged && verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded)
            || (horizontalChanged && horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded))) {
        QMetaObject::invokeMethod(this, "_q_showOrHideScrollBars", Qt::QueuedConnection);
    }
    // Neither QListView's version, which sizes the bars from its own layout, nor that of
    // QAbstractItemView, which places editors and asks the model for more rows on a timer:
    // the pane has no editors and its model holds all rows.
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
    m_sinceFlush.start();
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
    for (int c = 0; c < int(m_asciiAdvance.size()); ++c)
        m_asciiAdvance[size_t(c)] = metrics.horizontalAdvance(QLatin1Char(char(' ' + c)));
    // Where QStyledItemDelegate puts a line's baseline: its ascent below a line box centred in
    // the row.
    const QFontMetricsF exact(font());
    m_textAscent = exact.ascent();
    m_textTop = (m_rowHeight - int(std::ceil(exact.ascent() + exact.descent()))) / 2;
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
    int width = 0;
    for (const char c : utf8) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code > 0x7E)
            return fontMetrics().horizontalAdvance(QString::fromUtf8(utf8)) + m_textMargins;
        width += m_asciiAdvance[code - 0x20];
    }
    return width + m_textMargins;
}

int LogPane::topRow() const
{
    return verticalScrollBar()->value();
}

int LogPane::pageRows() const
{
    return qMax(1, viewport()->height() / m_rowHeight);
}

qint64 LogPane::rowAtY(int y) const
{
    const qint64 offset
        = y >= 0 ? y / m_rowHeight : -((qint64(-y) + m_rowHeight - 1) / m_rowHeight);
    return topRow() + offset;
}
