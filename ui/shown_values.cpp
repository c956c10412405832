/*
 * Parks values meant for hidden widgets in one hash per widget type, and an event filter on the
 * widget applies the parked value at its next Show event, then removes itself.
 */
#include "ui/shown_values.h"

#include <QEvent>
#include <QLineEdit>
#include <QProgressBar>

ShownValues::ShownValues(QObject *parent)
    : QObject(parent)
{
}

void ShownValues::setText(QLineEdit *field, const QString &text)
{
    if (!field->isVisible()) {
        // Laying out a field's text costs far more than keeping it for later.
        field->installEventFilter(this);
        // Replaces a text already waiting: after "1", "2" and "3" while hidden, only "3" is laid
        // out.
        m_texts.insert(field, text);
        return;
    }
    // A leftover waiting text would otherwise overwrite this newer one at a later Show.
    m_texts.remove(field);
    if (field->text() != text)
        field->setText(text);
}

void ShownValues::setValue(QProgressBar *bar, int value)
{
    if (!bar->isVisible()) {
        bar->installEventFilter(this);
        m_values.insert(bar, value);
        return;
    }
    m_values.remove(bar);
    // QProgressBar itself ignores an unchanged value, so this needs no comparison.
    bar->setValue(value);
}

bool ShownValues::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show)
        return false;
    watched->removeEventFilter(this);
    if (auto *field = qobject_cast<QLineEdit *>(watched)) {
        if (const auto text = m_texts.find(field); text != m_texts.end()) {
            if (field->text() != *text)
                field->setText(*text);
            m_texts.erase(text);
        }
    } else if (auto *bar = qobject_cast<QProgressBar *>(watched)) {
        if (const auto value = m_values.find(bar); value != m_values.end()) {
            bar->setValue(*value);
            m_values.erase(value);
        }
    }
    // The widget still has to receive its own Show event.
    return false;
}
