#include "timer/prec_timer.h"

#include <QElapsedTimer>
#include <QTimer>

TPrecTimer::TPrecTimer(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(m_interval);
    m_timer->setSingleShot(!m_periodic);
    connect(m_timer, &QTimer::timeout, this, &TPrecTimer::expire);
}

bool TPrecTimer::setInterval(int ms)
{
    if (ms == m_interval || ms < MinPeriod || ms > MaxPeriod)
        return false;
    m_interval = ms;
    m_timer->setInterval(ms);
    if (m_timer->isActive())
        restart();
    return true;
}

void TPrecTimer::setPeriodic(bool periodic)
{
    m_periodic = periodic;
    m_timer->setSingleShot(!periodic);
}

void TPrecTimer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // Disabling restarts the countdown too: the expiry that follows still arrives, once.
    restart();
}

void TPrecTimer::restart()
{
    m_timer->start(m_interval);
}

void TPrecTimer::expire()
{
    // Stopped before the handler runs, so that a handler enabling the timer again starts
    // a countdown that is not cancelled here.
    if (!m_enabled)
        m_timer->stop();
    QElapsedTimer clock;
    clock.start();
    emit timeout(this, quint32(clock.msecsSinceReference()));
}
