#include "controls/value_style.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace {

// A one-pixel sunken frame around the whole rectangle, drawn as filled rectangles so that it
// stays on whole logical pixels when scaled.
void drawSunkenFrame(QPainter *painter, const QRect &rect, const QPalette &palette, bool focus)
{
    const QColor shadow = focus ? palette.color(QPalette::Highlight) : palette.color(QPalette::Mid);
    const QColor light = focus ? shadow : palette.color(QPalette::Midlight);
    painter->fillRect(rect, light);
    painter->fillRect(rect.adjusted(0, 0, -1, -1), shadow);
}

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
        painter->fillRect(option->rect.adjusted(1, 1, -1, -1), palette.brush(QPalette::Base));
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
    const QRect inside = rect.adjusted(1, 1, -1, -1);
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
