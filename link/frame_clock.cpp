#include "link/frame_clock.h"

#include <QCoreApplication>
#include <QPointer>

FrameClock *FrameClock::instance()
{
    static QPointer<FrameClock> clock;
    if (!clock)
        clock = new FrameClock(QCoreApplication::instance());
    return clock;
}

FrameClock::FrameClock(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FrameClock::tick);
    m_clock.start();
}

void FrameClock::request()
{
    if (m_timer.isActive())
        return;
    m_timer.start(int(Quorlin::FrameMs - m_clock.elapsed() % Quorlin::FrameMs));
}

void FrameClock::tick()
{
    emit arrive();
    emit publish();
    emit paint();
}
