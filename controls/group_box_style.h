#pragma once

#include <QProxyStyle>

class QGroupBox;

// The classic look of a group box: an etched frame whose top line runs through the middle of
// the caption, the caption indented from the left edge with the box's background behind it.
// Only group boxes are given this style; everything else about them is the application's.
class GroupBoxStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // How far the caption's text stands in from the box's left edge, and the background
    // kept clear of the frame line on either side of it.
    static constexpr int CaptionIndent = 8;
    static constexpr int CaptionPadding = 2;

    // The one instance, owned by the application.
    static GroupBoxStyle *instance();

    // Gives box this look.
    static void apply(QGroupBox *box);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
        QPainter *painter, const QWidget *widget = nullptr) const override;
    // The caption, the frame below its middle and the contents inside the frame and below
    // the caption.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option,
        SubControl subControl, const QWidget *widget = nullptr) const override;

private:
    GroupBoxStyle();
};
