#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace Quorlin {

// One frame of the window in milliseconds (30 frames a second): while bytes trickle in, the
// serial port hands over what arrived once a frame, the logs show their new lines once a
// frame, and the window paints once a frame.
inline constexpr int FrameMs = 33;

} // namespace Quorlin

// The one clock of frames of the program. Frames stand on one grid, so that what arrives in
// a frame is handed over, shown and painted at its end, in that order and in one pass of the
// event loop. The clock ticks only for a frame that was asked for: with nothing to do it
// does not wake the loop at all.
class FrameClock : public QObject
{
    Q_OBJECT
public:
    // The program's clock, owned by the application.
    static FrameClock *instance();

    // Asks for the end of the current frame; asking again before it comes changes nothing.
    void request();
    bool requested() const { return m_timer.isActive(); }

signals:
    // At the end of a frame that was asked for, one after the other: the serial port hands
    // over what arrived, the logs take in their new lines, and the window paints.
    void arrive();
    void publish();
    void paint();

private:
    explicit FrameClock(QObject *parent);
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
};
