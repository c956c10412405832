#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace Quorlin {

// The longest a frame that was asked for waits after the one before it: 30 frames a second.
inline constexpr int FrameMs = 33;
// The shortest time between two frames: a frame asked for comes early, without a wake-up of
// its own, when the event loop is awake anyway for something else and this much has passed.
inline constexpr int MinFrameMs = 20;

} // namespace Quorlin

// The one clock of frames of the program. What arrives in a frame is handed over, shown and
// painted at its end, in that order and in one pass of the event loop. The clock ticks only
// for a frame that was asked for, so with nothing to do it does not wake the loop at all; and
// a frame rides on any other wake-up that comes late enough, such as a polling tick, so that
// a steady dialogue costs one wake-up for the request, the answer and the paint together.
class FrameClock : public QObject
{
    Q_OBJECT
public:
    // The program's clock, owned by the application.
    static FrameClock *instance();

    // Asks for the end of the current frame; asking again before it comes changes nothing.
    void request();

signals:
    // At the end of a frame that was asked for, one after the other: the serial port hands
    // over what arrived, the logs take in their new lines, and the window paints.
    void arrive();
    void publish();
    void paint();

private:
    explicit FrameClock(QObject *parent);
    void tick();
    // The event loop is about to sleep: a frame that may come now comes now.
    void beforeSleep();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastFrameMs = -Quorlin::FrameMs;
    bool m_requested = false;
};
