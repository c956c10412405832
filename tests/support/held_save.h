#pragma once

#include "controls/log_pane.h"
#include "controls/log_saver.h"

#include <QObject>
#include <QSemaphore>

#include <utility>

// Holds a pane's save on its worker thread once the first block of lines is written, until
// released (at the latest when it goes): the save is then surely running while the test acts.
class HeldSave
{
public:
    explicit HeldSave(LogPane &pane)
    {
        m_connection = QObject::connect(
            pane.saver(), &LogSaver::progressed, pane.saver(),
            [this] {
                if (!std::exchange(m_first, false))
                    return;
                m_reached.release();
                m_released.acquire();
            },
            Qt::DirectConnection);
    }
    ~HeldSave()
    {
        release();
        QObject::disconnect(m_connection);
    }
    HeldSave(const HeldSave &) = delete;
    HeldSave &operator=(const HeldSave &) = delete;

    // True once the worker waits; the bound is against a hang only.
    bool reached() { return m_reached.tryAcquire(1, 60000); }
    void release()
    {
        if (!std::exchange(m_releasedOnce, true))
            m_released.release();
    }

private:
    QMetaObject::Connection m_connection;
    QSemaphore m_reached;
    QSemaphore m_released;
    bool m_first = true;
    bool m_releasedOnce = false;
};
