#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

// Paces the painting of a whole window to the screen: the window paints at most once a
// frame, at the frame's end, however often its controls change in between. Controls take
// every new value at once; only the painting waits. Frames follow one clock, so that changes
// a few milliseconds apart, such as a request and its answer, share one paint.
class RepaintPacer : public QObject
{
    Q_OBJECT
public:
    // Paces the window of widget; lives as long as the window does, at most.
    explicit RepaintPacer(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Lets the held paint through.
    void endFrame();

    QPointer<QWidget> m_window;
    QTimer m_timer;
    QElapsedTimer m_clock;
    // The held request is being handed on.
    bool m_releasing = false;
};
