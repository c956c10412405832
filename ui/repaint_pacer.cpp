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
    connect(FrameClock::instance(), &FrameClock::paint, this, &RepaintPacer::endFrame);
    window->installEventFilter(this);
}

bool RepaintPacer::eventFilter(QObject *watched, QEvent *event)
{
    // Every paint of a window's controls, repaint() included, starts with an update request
    // to the window; the window paints all that is dirty by then in one go.
    if (watched != m_window || event->type() != QEvent::UpdateRequest)
        return false;
    if (m_releasing) {
        m_held = false;
        return false;
    }
    m_held = true;
    FrameClock::instance()->request();
    return true;
}

void RepaintPacer::endFrame()
{
    if (!m_window)
        return;
    const QScopedValueRollback releasing(m_releasing, true);
    // What changed while this frame's bytes were handed over asked for its paint a moment
    // ago; it is painted now, not a frame later.
    QCoreApplication::sendPostedEvents(m_window, QEvent::UpdateRequest);
    if (m_held) {
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(m_window, &request);
    }
}
