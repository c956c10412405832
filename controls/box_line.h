#pragma once

#include "dio/register_bits.h"

#include <QWidget>

#include <array>

// A row of eight bit boxes, Box7 at the left end and Box0 at the right. A press of any mouse
// button over a box raises clicked(); the row never changes a box by itself, and setting a
// box from code raises nothing. Assistive tools see the boxes as check boxes, from left to
// right, whose toggle action presses the box.
class TBoxLine : public QWidget
{
    Q_OBJECT
public:
    // One box per bit of a register byte.
    static constexpr int BoxCount = Quorlin::RegisterBitCount;
    static constexpr int BoxSize = 15;
    static constexpr int BoxGap = 4;

    explicit TBoxLine(QWidget *parent = nullptr);

    bool status(int box) const;
    // Redraws the box; raises no event.
    void setStatus(int box, bool on);
    // Sets all boxes at once, element i for box i; redraws the boxes that change, raises no
    // event.
    void setStatuses(const std::array<bool, BoxCount> &status);

    // The box under a point in the row's coordinates, or -1.
    int boxAt(const QPoint &pos) const;
    // Where box i is drawn, in the row's coordinates.
    QRect boxRect(int box) const;

    QSize sizeHint() const override;

signals:
    // onClick: the row, the box number 0..7 and the box's status at the press.
    void clicked(TBoxLine *sender, int box, bool state);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int labelHeight() const { return m_labelHeight; }
    // Fonts and label height for the current font.
    void updateFonts();
    // Top of the boxes: boxes and bit numbers together are centred in the row's height.
    int blockTop() const;
    // The bits as the row shows them, for assistive tools.
    void updateDescription();
    // Tells assistive tools, if any listen, that the boxes whose bits differ have changed.
    void tellChanged(const std::array<bool, BoxCount> &before);
    // Describes the row now if it is in view, else when it comes into view.
    void describeWhenShown();

    std::array<bool, BoxCount> m_status {};
    QFont m_digitFont;
    QFont m_labelFont;
    int m_labelHeight = 0;
    // The description tells what the boxes show.
    bool m_described = true;
};
