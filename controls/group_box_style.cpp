#include "controls/group_box_style.h"

#include <QApplication>
#include <QGroupBox>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// The etched frame: a dark and a light line, the light one a pixel down and right.
constexpr int FrameWidth = 2;

// A one-pixel outline just inside rect, of filled rectangles that stay on whole logical
// pixels when scaled.
void outline(QPainter *painter, const QRect &rect, const QColor &color)
{
    painter->fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), color);
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), color);
    painter->fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), color);
    painter->fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), color);
}

} // namespace

GroupBoxStyle::GroupBoxStyle()
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
{
}

GroupBoxStyle *GroupBoxStyle::instance()
{
    // Widgets do not own the style they are given; it lives as long as the application.
    static QPointer<GroupBoxStyle> style;
    if (!style) {
        style = new GroupBoxStyle;
        style->setParent(qApp);
    }
    return style;
}

void GroupBoxStyle::apply(QGroupBox *box)
{
    box->setStyle(instance());
}

void GroupBoxStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
    QPainter *painter, const QWidget *widget) const
{
    const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
    if (control != CC_GroupBox || !box) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QPalette &palette = box->palette;
    if (box->subControls & SC_GroupBoxFrame) {
        const QRect frame = subControlRect(CC_GroupBox, box, SC_GroupBoxFrame, widget);
        outline(painter, frame.adjusted(1, 1, 0, 0), palette.color(QPalette::Light));
        outline(painter, frame.adjusted(0, 0, -1, -1), palette.color(QPalette::Dark));
    }
    if ((box->subControls & SC_GroupBoxLabel) && !box->text.isEmpty()) {
        const QRect caption = subControlRect(CC_GroupBox, box, SC_GroupBoxLabel, widget);
        // The caption interrupts the frame line: what the box stands on shows behind it.
        painter->fillRect(caption.adjusted(-CaptionPadding, 0, CaptionPadding, 0),
            palette.brush(widget ? widget->backgroundRole() : QPalette::Window));
        drawItemText(painter, caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
            palette, box->state & State_Enabled, box->text, QPalette::WindowText);
    }
}

QRect GroupBoxStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
    SubControl subControl, const QWidget *widget) const
{
    const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
    if (control != CC_GroupBox || !box)
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const QRect &rect = box->rect;
    const int captionHeight = box->fontMetrics.height();
    switch (subControl) {
    case SC_GroupBoxLabel: {
        const int width = box->fontMetrics.size(Qt::TextShowMnemonic, box->text).width();
        return QRect(rect.left() + CaptionIndent, rect.top(), width, captionHeight) & rect;
    }
    case SC_GroupBoxFrame:
        // The frame's top line runs through the middle of the caption.
        return rect.adjusted(0, captionHeight / 2, 0, 0);
    case SC_GroupBoxContents:
        return rect.adjusted(FrameWidth, captionHeight + FrameWidth, -FrameWidth, -FrameWidth);
    default:
        return {};
    }
}
