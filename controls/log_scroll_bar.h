#pragma once

#include <QRect>
#include <QScrollBar>

// The scroll bar of a log pane: it repaints only when the way it looks changes. A log that
// grows by a line a millisecond moves the value on every pass, while the handle, at its
// least length and at the end, stays where it is.
class LogScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit LogScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // What the painting depends on besides size, style and state: where the handle is and
    // whether the value stands at either end.
    struct Look
    {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        friend bool operator==(const Look &, const Look &) = default;
    };
    Look look() const;
    // Repaints when the look differs from the one painted last.
    void checkLook();

    Look m_painted;
    bool m_checkQueued = false;
};
