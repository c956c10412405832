/*
 * Divides a parent widget between two children with a draggable bar. All geometry follows from
 * m_sendWidth: layOut() turns it into three rectangles, at construction, in setSendWidth() and
 * when the event filter sees the parent resized. A drag moves only an overlay line. The press
 * notes where it began, moves and release both go through lineWidthAt(), and the release alone
 * changes the width.
 */
#include "controls/pane_splitter.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>

namespace {

const QColor BarColor(0xC0, 0xC0, 0xC0);

} // namespace

PaneSplitter::PaneSplitter(QWidget *sendSide, QWidget *receiveSide, QWidget *paneArea)
    : QWidget(paneArea)
    , m_sendSide(sendSide)
    , m_receiveSide(receiveSide)
{
    m_sendSide->setParent(paneArea);
    m_receiveSide->setParent(paneArea);
    setCursor(Qt::SplitHCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_line = new QWidget(paneArea);
    m_line->setObjectName(QStringLiteral("DragLine"));
    m_line->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_line->installEventFilter(this);
    m_line->hide();

    paneArea->installEventFilter(this);
    layOut();
}

void PaneSplitter::setSendWidth(int width)
{
    m_sendWidth = std::max(0, width);
    layOut();
}

int PaneSplitter::dragLimit(int proposed, int areaWidth)
{
    // In an area 200 wide this is 200 - 15 - 30 = 155. Below 75 it drops under MinPaneWidth; the
    // outer max then wins, so the result is never less than 30.
    const int widest = areaWidth - BarWidth - MinPaneWidth;
    return std::max(MinPaneWidth, std::min(proposed, widest));
}

QSize PaneSplitter::sizeHint() const
{
    return { BarWidth, 100 };
}

bool PaneSplitter::event(QEvent *event)
{
    // A box that opens during a drag takes the release: the drag ends there, the sides as
    // they were, instead of leaving the line standing over the panes.
    if (event->type() == QEvent::WindowBlocked && m_dragging) {
        m_dragging = false;
        m_line->hide();
    }
    return QWidget::event(event);
}

bool PaneSplitter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        layOut();
    if (watched == m_line && event->type() == QEvent::Paint) {
        // The gaps of the hatch let the panes show through, like a line drawn over them.
        QPainter painter(m_line);
        painter.fillRect(m_line->rect(), QBrush(Qt::black, Qt::Dense4Pattern));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PaneSplitter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), BarColor);
    qDrawShadePanel(&painter, rect(), palette(), false, 1);
}

void PaneSplitter::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Counted from the bar's own left edge. The bar stays put while the line moves, so a later
    // position minus this is the whole distance dragged.
    m_pressX = qRound(event->position().x());
    m_dragging = true;
    m_line->setGeometry(m_sendWidth, 0, BarWidth, parentWidget()->height());
    m_line->raise();
    m_line->show();
}

void PaneSplitter::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    m_line->move(lineWidthAt(event->position()), 0);
}

void PaneSplitter::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_line->hide();
    // lineWidthAt() never gives less than 30, so a line held at that limit means collapse: 30
    // becomes 0, while 31 stays 31.
    setSendWidth(releasedWidth(lineWidthAt(event->position())));
}

void PaneSplitter::layOut()
{
    const QWidget *area = parentWidget();
    const int height = area->height();
    m_sendSide->setGeometry(0, 0, m_sendWidth, height);
    setGeometry(m_sendWidth, 0, BarWidth, height);
    // The send width is not bound to the area, so in a narrow one the rest can be negative; it
    // then counts as 0.
    m_receiveSide->setGeometry(
        m_sendWidth + BarWidth, 0, std::max(0, area->width() - m_sendWidth - BarWidth), height);
}

int PaneSplitter::lineWidthAt(const QPointF &pos) const
{
    const int moved = qRound(pos.x()) - m_pressX;
    return dragLimit(m_sendWidth + moved, parentWidget()->width());
}
