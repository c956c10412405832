#include "controls/value_style.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace {

// The sunken frame of a classic read-only edit field: dark grey outside and black inside at
// the top and left, white outside and light grey inside at the bottom and right. With the
// focus the inner ring takes the highlight colour. Nested filled rectangles, each one pixel
// in from the last, keep the rings on whole logical pixels and without gaps when scaled.
void drawSunkenFrame(QPainter *painter, const QRect &rect, const QPalette &palette, bool focus)
{
    static const QColor OuterShadow { 0x80, 0x80, 0x80 };
    static const QColor InnerShadow { 0x00, 0x00, 0x00 };
    static const QColor OuterLight { 0xFF, 0xFF, 0xFF };
    static const QColor InnerLight { 0xDF, 0xDF, 0xDF };
    const QColor focusRing = palette.color(QPalette::Highlight);
    const QRect inner = rect.adjusted(1, 1, -1, -1);
    painter->fillRect(rect, OuterLight);
    painter->fillRect(rect.adjusted(0, 0, -1, -1), OuterShadow);
    painter->fillRect(inner, focus ? focusRing : InnerLight);
    painter->fillRect(inner.adjusted(0, 0, -1, -1), focus ? focusRing : InnerShadow);
}

constexpr int Frame = ValueStyle::FrameWidth;

} // namespace

ValueStyle::ValueStyle()
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
{
}

ValueStyle *ValueStyle::instance()
{
    // Widgets do not own the style they are given; it lives as long as the application.
    static QPointer<ValueStyle> style;
    if (!style) {
        style = new ValueStyle;
        style->setParent(qApp);
    }
    return style;
}

void ValueStyle::apply(QWidget *widget)
{
    widget->setStyle(instance());
    widget->setAttribute(Qt::WA_OpaquePaintEvent);
}

void ValueStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    widget->setAttribute(Qt::WA_OpaquePaintEvent);
}

void ValueStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
    QPainter *painter, const QWidget *widget) const
{
    if (element == PE_PanelLineEdit) {
        const QPalette &palette = option->palette;
        drawSunkenFrame(painter, option->rect, palette, option->state & State_HasFocus);
        painter->fillRect(
            option->rect.adjusted(Frame, Frame, -Frame, -Frame), palette.brush(QPalette::Base));
        return;
    }
    if (element == PE_FrameLineEdit)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ValueStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
    const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionProgressBar *>(option);
    if (element != CE_ProgressBar || !bar) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QPalette &palette = bar->palette;
    const QRect &rect = bar->rect;
    drawSunkenFrame(painter, rect, palette, false);
    const QRect inside = rect.adjusted(Frame, Frame, -Frame, -Frame);
    painter->fillRect(inside, palette.brush(QPalette::Base));

    // A continuous bar from the minimum's end; an empty range shows nothing.
    const qint64 span = qint64(bar->maximum) - bar->minimum;
    if (span <= 0 || inside.isEmpty())
        return;
    const qint64 done = qBound<qint64>(0, qint64(bar->progress) - bar->minimum, span);
    const bool vertical = !(bar->state & State_Horizontal);
    const int length = vertical ? inside.height() : inside.width();
    const int filled = int(done * length / span);
    if (filled <= 0)
        return;
    QRect part = inside;
    if (vertical) {
        if (bar->invertedAppearance)
            part.setHeight(filled);
        else
            part.setTop(inside.bottom() - filled + 1);
    } else {
        const bool fromRight = bar->invertedAppearance != (bar->direction == Qt::RightToLeft);
        if (fromRight)
            part.setLeft(inside.right() - filled + 1);
        else
            part.setWidth(filled);
    }
    painter->fillRect(part, palette.brush(QPalette::Highlight));
}

int ValueStyle::pixelMetric(
    PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_DefaultFrameWidth)
        return Frame;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect ValueStyle::subElementRect(
    SubElement element, const QStyleOption *option, const QWidget *widget) const
{
    if (element == SE_LineEditContents)
        return option->rect.adjusted(Frame, Frame, -Frame, -Frame);
    return QProxyStyle::subElementRect(element, option, widget);
}
