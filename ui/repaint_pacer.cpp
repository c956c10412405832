#include "ui/repaint_pacer.h"

#include <QWidget>

RepaintPacer::RepaintPacer(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &RepaintPacer::release);
}

RepaintPacer::~RepaintPacer()
{
    release();
}

void RepaintPacer::hold(QWidget *widget)
{
    if (!widget || !widget->updatesEnabled())
        return;
    // With updates off a control's own synchronous repaint (a progress bar's) does nothing;
    // turning them on again schedules one ordinary update.
    widget->setUpdatesEnabled(false);
    m_held.append(widget);
    if (!m_timer.isActive()) {
        const qint64 since = m_sinceRelease.isValid() ? m_sinceRelease.elapsed() : FrameMs;
        m_timer.start(int(qMax<qint64>(0, FrameMs - since)));
    }
}

void RepaintPacer::release()
{
    m_timer.stop();
    m_sinceRelease.start();
    const QList<QPointer<QWidget>> held = std::exchange(m_held, {});
    for (const QPointer<QWidget> &widget : held) {
        if (widget)
            widget->setUpdatesEnabled(true);
    }
}
