#pragma once

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>

class QTimer;

// The precision millisecond timer over a precise QTimer. Ticks arrive on the GUI thread, on
// a fixed grid: the k-th tick of a periodic timer falls due at start + k × interval, however
// late the ones before it were handled. Ticks that fell due while the thread was busy follow
// one after another, each from the event loop, at most a second's worth of them. A one-shot
// expiry may come up to the resolution early, when the event loop is awake anyway then.
class TPrecTimer : public QObject
{
    Q_OBJECT
public:
    static constexpr int MinPeriod = 1;
    static constexpr int MaxPeriod = 1000000;
    // How far back a late periodic timer makes up for its ticks, in milliseconds of its
    // grid; older ones are dropped, so that a machine waking from suspend does not fire
    // thousands.
    static constexpr int CatchUpMs = 1000;

    explicit TPrecTimer(QObject *parent = nullptr);

    int interval() const { return m_interval; }
    // Taken only when it differs from the current one and lies in MinPeriod..MaxPeriod;
    // a taken interval restarts a running timer at once. Returns whether it was taken.
    bool setInterval(int ms);

    bool periodic() const { return m_periodic; }
    void setPeriodic(bool periodic);

    // How much earlier than due a one-shot expiry may come: one that falls due within it when
    // the event loop is about to sleep comes before the loop sleeps, instead of waking it a
    // moment later. Periodic ticks keep their places on the grid.
    int resolution() const { return m_resolution; }
    void setResolution(int ms) { m_resolution = ms; }

    bool enabled() const { return m_enabled; }
    // Setting the value it has changes nothing; changing it restarts the countdown either
    // way, so a timer that was just disabled still expires once more (with enabled() false).
    void setEnabled(bool enabled);

    // Whether a tick of this periodic timer could do anything now; true at start. While its
    // ticks could not, the timer does not wake the event loop: its grid goes on, and once it
    // is needed again the next tick comes at its place on the grid, with none made up for.
    bool needed() const { return m_needed; }
    void setNeeded(bool needed);

signals:
    // One per tick; time is the millisecond time stamp (of QElapsedTimer's clock) at which
    // the tick fell due, so a tick that is made up for carries its own place on the grid.
    void timeout(TPrecTimer *sender, quint32 time);

private:
    void restart();
    void expire();
    // The event loop is about to sleep: a one-shot expiry due within the resolution comes now.
    void beforeSleep();
    // Counts down to the tick after m_ticks on the grid, elapsed ms after its start.
    void armNextTick(qint64 elapsed);
    // A periodic timer that is enabled but not needed does not count down.
    bool sleeping() const { return m_periodic && m_enabled && !m_needed; }

    QTimer *m_timer = nullptr;
    // Held while a one-shot countdown runs.
    QMetaObject::Connection m_sleepWatch;
    // The start of the grid, and the ticks of it handed out (or dropped) since.
    QElapsedTimer m_start;
    qint64 m_ticks = 0;
    int m_interval = 1000;
    int m_resolution = 1;
    bool m_periodic = true;
    bool m_enabled = false;
    bool m_needed = true;
};
