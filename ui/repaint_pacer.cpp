#include "ui/repaint_pacer.h"

#include "link/frame_clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScopedValueRollback>
#include <QWidget>

RepaintPacer::RepaintPacer(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &RepaintPacer::endFrame);
    m_clock.start();
    window->installEventFilter(this);
}

bool RepaintPacer::eventFilter(QObject *watched, QEvent *event)
{
    // Every paint of a window's controls, repaint() included, starts with an update request
    // to the window; the window paints all that is dirty by then in one go.
    if (watched != m_window || event->type() != QEvent::UpdateRequest || m_releasing)
        return false;
    if (!m_timer.isActive())
        m_timer.start(int(Quorlin::FrameMs - m_clock.elapsed() % Quorlin::FrameMs));
    return true;
}

void RepaintPacer::endFrame()
{
    if (!m_window)
        return;
    const QScopedValueRollback releasing(m_releasing, true);
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_window, &request);
}
