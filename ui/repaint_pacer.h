#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

// Paces the painting of a whole window to the screen: the window paints at most once a
// frame, at the frame's end, however often its controls change in between. Controls take
// every new value at once; only the painting waits. A change after a quiet frame paints on
// the next pass of the event loop.
class RepaintPacer : public QObject
{
    Q_OBJECT
public:
    static constexpr int FrameMs = 16;

    // Paces the window of widget; lives as long as the window does, at most.
    explicit RepaintPacer(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Lets the held paint through.
    void endFrame();

    QPointer<QWidget> m_window;
    QTimer m_timer;
    QElapsedTimer m_sincePaint;
    // A paint request is due at the end of the frame.
    bool m_held = false;
};
