#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <vector>

// How long the event loop leaves a 1 ms precise timer waiting: the gaps between its
// ticks, while it runs.
class HeartbeatMeter : public QObject
{
    Q_OBJECT
public:
    explicit HeartbeatMeter(QObject *parent = nullptr);

    void start();
    void stop();
    // Gaps between consecutive ticks in milliseconds; p in 0..100.
    double gapPercentileMs(double p) const;
    double maxGapMs() const;
    qsizetype ticks() const { return qsizetype(m_gapsNs.size()); }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    std::vector<qint64> m_gapsNs;
};
