#include "controls/log_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

LogScrollBar::LogScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
    // The style paints the bar's whole area, so what lies behind it need not be painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LogScrollBar::sliderChange(SliderChange change)
{
    if (change == SliderOrientationChange) {
        QScrollBar::sliderChange(change);
        return;
    }
    // A new range and the value that follows it come one after the other; in between the
    // handle may seem to have moved. The look is compared once both are in.
    if (m_checkQueued)
        return;
    m_checkQueued = true;
    QMetaObject::invokeMethod(this, &LogScrollBar::checkLook, Qt::QueuedConnection);
}

void LogScrollBar::checkLook()
{
    m_checkQueued = false;
    if (look() != m_painted)
        update();
}

void LogScrollBar::paintEvent(QPaintEvent *event)
{
    m_painted = look();
    QScrollBar::paintEvent(event);
}

LogScrollBar::Look LogScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return { style()->subControlRect(
                 QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum() };
}
