#pragma once

#include <QProxyStyle>

class QWidget;

// The look of the value displays (bars and read-only value fields): opaque, in the sunken
// two-pixel frame of a classic read-only edit field. Every pixel of such a control is its own,
// so a new value repaints the control alone, with a few filled rectangles, and never the group
// box behind it. Everything else is drawn by the application's style.
class ValueStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // The width of the sunken frame on each side.
    static constexpr int FrameWidth = 2;

    // The one instance, owned by the application.
    static ValueStyle *instance();

    // Gives widget this look and marks it as painting all of itself.
    static void apply(QWidget *widget);

    // The application's style clears the opaque mark of some controls when it polishes them.
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget = nullptr) const override;
    // The frame's width, and a field's text inside it.
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
        const QWidget *widget = nullptr) const override;
    QRect subElementRect(
        SubElement element, const QStyleOption *option, const QWidget *widget) const override;

private:
    ValueStyle();
};
