#include "ui/screen_fit.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace ScreenFit {

namespace {

int fitted(int wanted, int size, int areaStart, int areaSize)
{
    if (size >= areaSize)
        return areaStart;
    return std::clamp(wanted, areaStart, areaStart + areaSize - size);
}

// Watches the window until its frame has been fitted: on the first show, and on the first
// exposure, when a window manager's frame has its size.
class Keeper : public QObject
{
public:
    Keeper(QWidget *window, QPoint wanted)
        : QObject(window)
        , m_window(window)
        , m_wanted(wanted)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show && !m_shown) {
            m_shown = true;
            fit();
            if (QWindow *handle = m_window->windowHandle())
                handle->installEventFilter(this);
        } else if (watched == m_window->windowHandle() && event->type() == QEvent::Expose
            && m_window->windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            // Only a frame that now sticks out moves; one the user may already have moved
            // stays where it is.
            if (!area().contains(m_window->frameGeometry()))
                fit();
        }
        return false;
    }

private:
    QRect area() const
    {
        QScreen *screen = m_window->screen();
        if (!screen)
            return {};
        QRect available = screen->availableGeometry();
        // With a fractional scale factor the far edges are rounded to whole pixels of the
        // screen, which may put the last one outside; one logical pixel less keeps it in.
        const qreal ratio = m_window->devicePixelRatioF();
        if (ratio != std::floor(ratio))
            available.adjust(0, 0, -1, -1);
        return available;
    }

    void fit()
    {
        const QRect available = area();
        if (available.isEmpty())
            return;
        m_window->move(fittedPosition(m_window->frameGeometry().size(), m_wanted, available));
    }

    QWidget *m_window;
    QPoint m_wanted;
    bool m_shown = false;
};

} // namespace

QPoint fittedPosition(QSize frame, QPoint wanted, const QRect &area)
{
    return { fitted(wanted.x(), frame.width(), area.x(), area.width()),
        fitted(wanted.y(), frame.height(), area.y(), area.height()) };
}

void keepOnScreen(QWidget *window, QPoint wanted)
{
    window->move(wanted);
    new Keeper(window, wanted);
}

} // namespace ScreenFit
