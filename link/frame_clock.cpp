/*
 * Gathers any number of frame requests into one timer shot, which sends the three signals in a
 * fixed order. Before the event loop sleeps, a pending frame is pulled forward if the last one is
 * old enough.
 */
#include "link/frame_clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>

using Quorlin::FrameMs;
using Quorlin::MinFrameMs;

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
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &FrameClock::beforeSleep);
}

void FrameClock::request()
{
    if (m_requested)
        return;
    m_requested = true;
    // With the last frame at 100 ms and now 110, this waits 23 ms; after a long pause it is
    // negative and becomes 0.
    const qint64 wait = m_lastFrameMs + FrameMs - m_clock.elapsed();
    m_timer.start(int(qBound<qint64>(0, wait, qint64(FrameMs))));
}

void FrameClock::beforeSleep()
{
    if (m_requested && m_clock.elapsed() - m_lastFrameMs >= MinFrameMs
        && m_timer.remainingTime() > 0)
        m_timer.start(0);
}

void FrameClock::tick()
{
    // Cleared before the signals, so a receiver can request the next frame.
    m_requested = false;
    m_lastFrameMs = m_clock.elapsed();
    emit arrive();
    emit publish();
    emit paint();
}
