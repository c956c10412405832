#include "timer/prec_timer.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <algorithm>

TPrecTimer::TPrecTimer(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    // Every countdown is started for the one tick it waits for.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TPrecTimer::expire);
}

bool TPrecTimer::setInterval(int ms)
{
    if (ms == m_interval || ms < MinPeriod || ms > MaxPeriod)
        return false;
    m_interval = ms;
    if (m_timer->isActive() || sleeping())
        restart();
    return true;
}

void TPrecTimer::setPeriodic(bool periodic)
{
    m_periodic = periodic;
}

void TPrecTimer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // Disabling restarts the countdown too: the expiry that follows still arrives, once.
    restart();
}

void TPrecTimer::setNeeded(bool needed)
{
    if (needed == m_needed)
        return;
    m_needed = needed;
    if (!m_periodic || !m_enabled || !m_start.isValid())
        return;
    if (!needed) {
        m_timer->stop();
        return;
    }
    // The ticks of the time it slept are passed over, not made up for.
    const qint64 elapsed = m_start.elapsed();
    m_ticks = elapsed / m_interval;
    armNextTick(elapsed);
}

void TPrecTimer::armNextTick(qint64 elapsed)
{
    m_timer->start(int(std::clamp<qint64>((m_ticks + 1) * m_interval - elapsed, 0, MaxPeriod)));
}

void TPrecTimer::restart()
{
    m_start.start();
    m_ticks = 0;
    if (sleeping())
        m_timer->stop();
    else
        m_timer->start(m_interval);
    if (m_periodic)
        return;
    // Watched from the countdown's start, so that whoever watched the loop before comes
    // first when it is about to sleep: the frame clock starts the frame of the loop's pass
    // there, and an early expiry does not run ahead of it.
    disconnect(m_sleepWatch);
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread()))
        m_sleepWatch = connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TPrecTimer::beforeSleep);
}

void TPrecTimer::beforeSleep()
{
    const qint64 leftNs = qint64(m_interval) * 1000000 - m_start.nsecsElapsed();
    if (!m_periodic && m_timer->isActive() && leftNs <= qint64(m_resolution) * 1000000)
        m_timer->start(0);
}

void TPrecTimer::expire()
{
    if (!m_periodic)
        disconnect(m_sleepWatch);
    const qint64 elapsed = m_start.elapsed();
    const bool repeats = m_enabled && m_periodic && m_needed;
    if (repeats) {
        // Ticks further back than the catch-up reaches are dropped; the rest keep their
        // places on the grid.
        const qint64 due = elapsed / m_interval;
        const qint64 kept = std::max<qint64>(1, CatchUpMs / m_interval);
        m_ticks = std::max(m_ticks, due - kept);
    }
    ++m_ticks;
    const qint64 dueAt = m_ticks * m_interval;
    // The next countdown starts before the handler runs, so that a handler that restarts or
    // disables the timer has the last word. A tick that is due already waits for the next
    // pass of the event loop: every tick is delivered on its own.
    if (repeats)
        armNextTick(elapsed);
    emit timeout(this, quint32(m_start.msecsSinceReference() + dueAt));
}
