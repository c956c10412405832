#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

// Paces the repaints of controls that change faster than a screen shows: a held control
// takes every new value at once but paints it at most once a frame, at the frame's end.
// A change after a quiet frame paints on the next pass of the event loop.
class RepaintPacer : public QObject
{
    Q_OBJECT
public:
    static constexpr int FrameMs = 16;

    explicit RepaintPacer(QObject *parent = nullptr);
    ~RepaintPacer() override;

    // The control's repaints wait for the end of the current frame.
    void hold(QWidget *widget);
    // Lets every held control paint its current state.
    void release();

private:
    QTimer m_timer;
    QElapsedTimer m_sinceRelease;
    QList<QPointer<QWidget>> m_held;
};
