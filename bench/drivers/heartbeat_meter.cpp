/*
 * Stores the nanosecond distance between consecutive ticks of a 1 ms timer while it runs, and
 * turns the stored gaps into milliseconds only when a figure is asked for.
 */
#include "heartbeat_meter.h"

#include "figures.h"

#include <algorithm>

HeartbeatMeter::HeartbeatMeter(QObject *parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, &HeartbeatMeter::tick);
}

void HeartbeatMeter::start()
{
    m_gapsNs.clear();
    m_gapsNs.reserve(200000);
    m_clock.start();
    // -1 means no tick has come yet: the first one only sets the reference, so 5 ticks give 4
    // gaps.
    m_last = -1;
    m_timer.start();
}

void HeartbeatMeter::stop()
{
    m_timer.stop();
}

void HeartbeatMeter::tick()
{
    const qint64 t = m_clock.nsecsElapsed();
    if (m_last >= 0)
        m_gapsNs.push_back(t - m_last);
    m_last = t;
}

double HeartbeatMeter::gapPercentileMs(double p) const
{
    std::vector<double> ms;
    ms.reserve(m_gapsNs.size());
    for (const qint64 gap : m_gapsNs)
        ms.push_back(double(gap) / 1e6);
    return percentile(std::move(ms), p);
}

double HeartbeatMeter::maxGapMs() const
{
    if (m_gapsNs.empty())
        return 0;
    return double(*std::max_element(m_gapsNs.begin(), m_gapsNs.end())) / 1e6;
}
