#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Paces the painting of a whole window to the program's frame clock: the window paints at
// most once a frame, at the frame's end, however often its controls change in between, and
// after what arrived in that frame has been handed over and shown. Controls take every new
// value at once; only the painting waits.
class RepaintPacer : public QObject
{
    Q_OBJECT
public:
    // Paces the window of widget; lives as long as the window does, at most.
    explicit RepaintPacer(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Lets the held paint through, and any asked for during this frame's hand-over.
    void endFrame();

    QPointer<QWidget> m_window;
    // A paint was asked for and waits for the frame's end.
    bool m_held = false;
    // The window is being painted at the frame's end.
    bool m_releasing = false;
};
