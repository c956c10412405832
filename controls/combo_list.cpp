#include "controls/combo_list.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace {

// A key that puts text into the field, as opposed to one that moves, deletes or confirms.
bool typesText(const QKeyEvent *event)
{
    const QString text = event->text();
    return !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

} // namespace

ComboList::ComboList(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // The list completes by itself, after the key has been handled: a completer would do it
    // after the field has already announced the bare typed text.
    setCompleter(nullptr);
    lineEdit()->installEventFilter(this);

    // Selecting from code (setCurrentIndex) raises neither of these two, so setItemIndex
    // needs no guard.
    connect(this, &QComboBox::activated, this, &ComboList::entryActivated);
    connect(lineEdit(), &QLineEdit::textEdited, this, &ComboList::fieldEdited);
}

int ComboList::itemIndex() const
{
    // Exactly, case included: the completion shows an entry in its own case, and any other
    // spelling stands for no entry.
    return findText(currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void ComboList::setItemIndex(int index)
{
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

void ComboList::showPopup()
{
    emit aboutToShowPopup();
    QComboBox::showPopup();
}

void ComboList::keyPressEvent(QKeyEvent *event)
{
    userAction(typesText(event), [&] { QComboBox::keyPressEvent(event); });
}

void ComboList::inputMethodEvent(QInputMethodEvent *event)
{
    userAction(!event->commitString().isEmpty(), [&] { QComboBox::inputMethodEvent(event); });
}

void ComboList::focusOutEvent(QFocusEvent *event)
{
    // Leaving the field finishes the typing; the list then looks the text up itself, and
    // that counts only if it selects another entry.
    userAction(false, [&] { QComboBox::focusOutEvent(event); });
}

bool ComboList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != lineEdit())
        return QComboBox::eventFilter(watched, event);
    bool handled = false;
    switch (event->type()) {
    case QEvent::KeyPress:
        userAction(typesText(static_cast<QKeyEvent *>(event)),
            [&] { handled = lineEdit()->event(event); });
        return handled;
    case QEvent::InputMethod:
        userAction(!static_cast<QInputMethodEvent *>(event)->commitString().isEmpty(),
            [&] { handled = lineEdit()->event(event); });
        return handled;
    case QEvent::FocusOut:
        userAction(false, [&] { handled = lineEdit()->event(event); });
        return handled;
    default:
        return false;
    }
}

template<class Deliver> void ComboList::userAction(bool typing, Deliver deliver)
{
    // The list hands its keys on to the field: that is still the one action.
    if (m_actionDepth > 0) {
        deliver();
        return;
    }
    const int entryBefore = itemIndex();
    const QString textBefore = currentText();
    m_editedInAction = false;
    ++m_actionDepth;
    deliver();
    --m_actionDepth;
    if (!m_editedInAction && itemIndex() == entryBefore && currentText() == textBefore)
        return;
    if (m_editedInAction && typing)
        complete();
    followField();
    emit changed();
}

void ComboList::complete()
{
    QLineEdit *field = lineEdit();
    const QString typed = field->text();
    // Only typing at the end completes; the user is editing within the text otherwise.
    if (typed.isEmpty() || field->hasSelectedText() || field->cursorPosition() != typed.size())
        return;
    for (int entry = 0; entry < count(); ++entry) {
        const QString text = itemText(entry);
        if (!text.startsWith(typed, Qt::CaseInsensitive))
            continue;
        if (text != typed) {
            field->setText(text);
            // The cursor stays after the typed part and the rest is selected, so the next
            // key types over it.
            field->setSelection(int(text.size()), int(typed.size() - text.size()));
        }
        return;
    }
}

void ComboList::followField()
{
    const int entry = itemIndex();
    if (entry >= 0 && entry != currentIndex()) {
        // The field holds the entry's text already, so the list leaves it and its selection
        // alone.
        setCurrentIndex(entry);
    }
}

void ComboList::fieldEdited()
{
    if (m_actionDepth > 0) {
        m_editedInAction = true;
        return;
    }
    // An edit outside a key, such as a paste from the field's menu.
    followField();
    emit changed();
}

void ComboList::entryActivated()
{
    // Within a key or a focus change the action itself tells whether anything changed.
    if (m_actionDepth == 0)
        emit changed();
}
