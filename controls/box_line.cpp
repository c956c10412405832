#include "controls/box_line.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr int RowWidth
    = TBoxLine::BoxCount * TBoxLine::BoxSize + (TBoxLine::BoxCount - 1) * TBoxLine::BoxGap;
constexpr int LabelGap = 2;
constexpr int DigitPixelSize = 12;
constexpr int LabelPixelSize = 11;

QFont pixelFont(QFont font, int pixelSize, bool bold)
{
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace

TBoxLine::TBoxLine(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    updateFonts();
    updateDescription();
}

bool TBoxLine::status(int box) const
{
    return box >= 0 && box < BoxCount && m_status[box];
}

void TBoxLine::setStatus(int box, bool on)
{
    if (box < 0 || box >= BoxCount || m_status[box] == on)
        return;
    m_status[box] = on;
    describeWhenShown();
    update(boxRect(box));
}

void TBoxLine::setStatuses(const std::array<bool, BoxCount> &status)
{
    if (status == m_status)
        return;
    QRect changed;
    for (int box = 0; box < BoxCount; ++box) {
        if (status[box] != m_status[box])
            changed |= boxRect(box);
    }
    m_status = status;
    // Assistive tools hear of the row once, not once a bit, and of a row out of view when it
    // comes into view.
    describeWhenShown();
    update(changed);
}

int TBoxLine::boxAt(const QPoint &pos) const
{
    const int top = blockTop();
    const int x = pos.x() - (width() - RowWidth) / 2;
    if (pos.y() < top || pos.y() >= top + BoxSize || x < 0 || x >= RowWidth)
        return -1;
    if (x % (BoxSize + BoxGap) >= BoxSize)
        return -1;
    return BoxCount - 1 - x / (BoxSize + BoxGap);
}

QRect TBoxLine::boxRect(int box) const
{
    if (box < 0 || box >= BoxCount)
        return {};
    const int left = (width() - RowWidth) / 2 + (BoxCount - 1 - box) * (BoxSize + BoxGap);
    return { left, blockTop(), BoxSize, BoxSize };
}

QSize TBoxLine::sizeHint() const
{
    return { 153, 49 };
}

void TBoxLine::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    // What the group box behind shows, so that the row is opaque without standing out.
    painter.fillRect(dirty, palette().brush(backgroundRole()));

    const QColor frame = palette().color(QPalette::Dark);
    for (int box = 0; box < BoxCount; ++box) {
        const QRect square = boxRect(box);
        const QRect label(square.left() - BoxGap / 2, square.bottom() + 1 + LabelGap,
            BoxSize + BoxGap, labelHeight());
        // A new value repaints the boxes that changed; the others are left as they are.
        if (!dirty.intersects(square) && !dirty.intersects(label))
            continue;
        painter.fillRect(square, frame);
        painter.fillRect(square.adjusted(1, 1, -1, -1), Qt::white);
        painter.setFont(m_digitFont);
        painter.setPen(m_status[box] ? Qt::red : Qt::blue);
        painter.drawText(
            square, Qt::AlignCenter, m_status[box] ? QStringLiteral("1") : QStringLiteral("0"));
        painter.setFont(m_labelFont);
        painter.setPen(Qt::black);
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, QString::number(box));
    }
}

void TBoxLine::mousePressEvent(QMouseEvent *event)
{
    // Under a fractional scale factor the position falls between logical pixels; the box is
    // the one whose pixel holds it.
    const QPointF pos = event->position();
    const int box = boxAt(QPoint(int(std::floor(pos.x())), int(std::floor(pos.y()))));
    if (box < 0) {
        event->ignore();
        return;
    }
    event->accept();
    emit clicked(this, box, m_status[box]);
}

void TBoxLine::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click arrives here; it is a press like any other.
    mousePressEvent(event);
}

void TBoxLine::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateFonts();
}

void TBoxLine::updateFonts()
{
    m_digitFont = pixelFont(font(), DigitPixelSize, true);
    m_labelFont = pixelFont(font(), LabelPixelSize, false);
    m_labelHeight = QFontMetrics(m_labelFont).height();
    update();
}

int TBoxLine::blockTop() const
{
    return qMax(0, (height() - (BoxSize + LabelGap + labelHeight())) / 2);
}

void TBoxLine::describeWhenShown()
{
    m_described = isVisible();
    if (m_described)
        updateDescription();
}

void TBoxLine::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_described) {
        m_described = true;
        updateDescription();
    }
}

void TBoxLine::updateDescription()
{
    // Read from left to right, as the row shows it: most significant bit first.
    QString bits;
    for (int box = BoxCount - 1; box >= 0; --box)
        bits += m_status[box] ? QLatin1Char('1') : QLatin1Char('0');
    setAccessibleDescription(bits);
}
