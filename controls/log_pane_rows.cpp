// Where a log pane's rows stand: every row one text line high, placed by arithmetic, the
// scroll bars counting rows and pixels, and the painting of the rows in view.

#include "controls/log_pane.h"

#include "controls/log_model.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Viewport coordinates of rows far away from the view would overflow int. Up to a quarter of
// an int's range they are exact; any value well outside the viewport serves sizes and offsets.
constexpr qint64 CoordinateLimit = std::numeric_limits<int>::max() / 4;
// Beyond the exact quarter a row takes three pixels, up to three quarters of the range, so
// that a row the item view places by a point, such as the row a Shift selection starts from,
// is found again at that point, also after the pixel a selection's rectangle loses at each end
// when it is turned the right way round.
constexpr qint64 FarRowPixels = 3;
constexpr qint64 FarLimit = CoordinateLimit * 3;

int clampCoordinate(qint64 value)
{
    return int(std::clamp(value, -CoordinateLimit, CoordinateLimit));
}

// The rows after the view's top row (or before it) whose tops lie exactly rows times their
// height away.
qint64 exactRows(int rowHeight)
{
    return CoordinateLimit / rowHeight;
}

// The viewport y of the top of the row that lies rows after the view's top row (before it
// when negative).
int yOfRows(qint64 rows, int rowHeight)
{
    const qint64 exact = exactRows(rowHeight);
    const qint64 away = qAbs(rows);
    const qint64 y = away <= exact
        ? away * rowHeight
        : std::min(exact * rowHeight + (away - exact) * FarRowPixels, FarLimit);
    return int(rows < 0 ? -y : y);
}

// How many rows after the view's top row the row at a viewport y lies; the inverse of
// yOfRows.
qint64 rowsAtY(int y, int rowHeight)
{
    const qint64 exact = exactRows(rowHeight);
    const qint64 exactY = exact * rowHeight;
    if (y >= 0)
        return y < exactY ? y / rowHeight : exact + (y - exactY) / FarRowPixels;
    const qint64 up = -qint64(y);
    if (up <= exactY)
        return -((up + rowHeight - 1) / rowHeight);
    return -(exact + (up - exactY + FarRowPixels - 1) / FarRowPixels);
}

// Text that every font draws glyph by glyph, without marks placed over letters.
bool isPrintableAscii(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E;
    });
}

} // namespace

QRect LogPane::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != m_model)
        return {};
    const qint64 rows = qint64(index.row()) - topRow();
    const int height = qAbs(rows) < exactRows(m_rowHeight) ? m_rowHeight : int(FarRowPixels);
    return { -horizontalOffset(), yOfRows(rows, m_rowHeight),
        qMax(m_contentWidth, viewport()->width()), height };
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
    // Plain rows, unselected printable ASCII, are drawn as text straight away; other rows go
    // through the delegate. Both lay the text out in the pane's direction; a painter takes the
    // application's.
    painter.setLayoutDirection(option.direction);
    painter.setFont(option.font);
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
                painter.setFont(option.font);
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

void LogPane::scrollContentsBy(int dx, int dy)
{
    if (qAbs(qint64(topRow()) - m_offsetRow) * m_rowHeight > CoordinateLimit)
        m_offsetRow = topRow();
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
    return clampCoordinate((qint64(topRow()) - m_offsetRow) * m_rowHeight);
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
    setRangeQuietly(vertical, qMax(0, m_model->rowCount() - page));

    horizontal->setSingleStep(qMax(1, fontMetrics().averageCharWidth() * 2));
    horizontal->setPageStep(viewport()->width());
    setRangeQuietly(horizontal, qMax(0, m_contentWidth - viewport()->width()));

    // Setting a policy lays the bars out again; that is needed only when one is to appear or
    // go.
    if (verticalNeeded != (vertical->minimum() < vertical->maximum())
        && verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded)
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (horizontalNeeded != (horizontal->minimum() < horizontal->maximum())
        && horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded)
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Neither QListView's version, which sizes the bars from its own layout, nor that of
    // QAbstractItemView, which places editors and asks the model for more rows on a timer:
    // the pane has no editors and its model holds all rows.
}

void LogPane::setRangeQuietly(QScrollBar *bar, int maximum)
{
    // The scroll area lays out both bars anew after every range change it hears of, and a
    // growing log changes the range on every flush. A value beyond the new end is moved
    // first, out loud, so that the rows still scroll with it.
    if (bar->value() > maximum)
        bar->setValue(maximum);
    const QSignalBlocker quiet(bar);
    bar->setRange(0, maximum);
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
    return topRow() + rowsAtY(y, m_rowHeight);
}
