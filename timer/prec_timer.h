#pragma once

#include <QObject>

class QTimer;

// The precision millisecond timer over a precise QTimer. Ticks arrive on the GUI thread.
class TPrecTimer : public QObject
{
    Q_OBJECT
public:
    static constexpr int MinPeriod = 1;
    static constexpr int MaxPeriod = 1000000;

    explicit TPrecTimer(QObject *parent = nullptr);

    int interval() const { return m_interval; }
    // Taken only when it differs from the current one and lies in MinPeriod..MaxPeriod;
    // a taken interval restarts a running timer at once. Returns whether it was taken.
    bool setInterval(int ms);

    bool periodic() const { return m_periodic; }
    void setPeriodic(bool periodic);

    int resolution() const { return m_resolution; }
    void setResolution(int ms) { m_resolution = ms; }

    bool enabled() const { return m_enabled; }
    // Setting the value it has changes nothing; changing it restarts the countdown either
    // way, so a timer that was just disabled still expires once more (with enabled() false).
    void setEnabled(bool enabled);

signals:
    // One per expiry; time is a millisecond time stamp.
    void timeout(TPrecTimer *sender, quint32 time);

private:
    void restart();
    void expire();

    QTimer *m_timer = nullptr;
    int m_interval = 1000;
    int m_resolution = 1;
    bool m_periodic = true;
    bool m_enabled = false;
};
