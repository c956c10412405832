/*
 * Reads a display's value as it stands while its tab pages are in front. Both functions build a
 * PagesInFront, read the widget, and let the destructor put the earlier pages back once the return
 * value has been made.
 */
#include "support/in_view.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QList>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>

#include <utility>

namespace {

// Shows the pages that hold widget while it lives, and the pages shown before afterwards.
class PagesInFront
{
public:
    explicit PagesInFront(QWidget *widget)
    {
        // QTabWidget keeps its pages in an inner QStackedWidget, so a page is recognised by its
        // parent and grandparent. Climbing on to the top handles nested tab widgets.
        for (QWidget *child = widget; child && child->parentWidget();
             child = child->parentWidget()) {
            auto *stack = qobject_cast<QStackedWidget *>(child->parentWidget());
            auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
            if (!tabs || tabs->currentWidget() == child)
                continue;
            m_shown.append({ tabs, tabs->currentIndex() });
            const QSignalBlocker quiet(tabs);
            tabs->setCurrentWidget(child);
        }
        // Delivers events still queued after the switch before the caller reads the value.
        QCoreApplication::sendPostedEvents();
    }
    ~PagesInFront()
    {
        // Goes from the outermost tab widget back to the innermost.
        for (auto it = m_shown.rbegin(); it != m_shown.rend(); ++it) {
            const QSignalBlocker quiet(it->first);
            it->first->setCurrentIndex(it->second);
        }
    }

private:
    QList<std::pair<QTabWidget *, int>> m_shown;
};

} // namespace

QString textInView(QLineEdit *field)
{
    const PagesInFront front(field);
    return field->text();
}

int valueInView(QProgressBar *bar)
{
    const PagesInFront front(bar);
    return bar->value();
}
