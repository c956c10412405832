#include "ui/repaint_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

RepaintPacer::RepaintPacer(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &RepaintPacer::endFrame);
    window->installEventFilter(this);
}

bool RepaintPacer::eventFilter(QObject *watched, QEvent *event)
{
    // Every paint of a window's controls, repaint() included, starts with an update request
    // to the window; the window paints all that is dirty by then in one go.
    if (watched != m_window || event->type() != QEvent::UpdateRequest)
        return false;
    const qint64 since = m_sincePaint.isValid() ? m_sincePaint.elapsed() : FrameMs;
    if (since >= FrameMs) {
        m_held = false;
        m_timer.stop();
        m_sincePaint.start();
        return false;
    }
    if (!m_held || !m_timer.isActive()) {
        m_held = true;
        m_timer.start(int(FrameMs - since));
    }
    return true;
}

void RepaintPacer::endFrame()
{
    if (!m_held || !m_window)
        return;
    // Widgets post their update request once until it is handled; the held one is handed on
    // anew.
    QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}
