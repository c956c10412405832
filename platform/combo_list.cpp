#include "platform/combo_list.h"

#include <QCompleter>
#include <QLineEdit>

ComboList::ComboList(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);

    auto *completer = new QCompleter(model(), this);
    completer->setCompletionMode(QCompleter::InlineCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    setCompleter(completer);

    // Selecting from code (setCurrentIndex) raises neither of these two, so setItemIndex
    // needs no guard.
    connect(this, &QComboBox::activated, this, &ComboList::changed);
    connect(lineEdit(), &QLineEdit::textEdited, this, &ComboList::changed);
}

int ComboList::itemIndex() const
{
    // Case-insensitive like the completion: typed "com1" completes to and stands for "COM1".
    return findText(currentText(), Qt::MatchFixedString);
}

void ComboList::setItemIndex(int index)
{
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}
