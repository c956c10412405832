#include "controls/combo_list.h"

#include <QCompleter>
#include <QLineEdit>

ComboList::ComboList(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);

    auto *completer = new QCompleter(model(), this);
    completer->setCompletionMode(QCompleter::InlineCompletion);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    setCompleter(completer);

    // Selecting from code (setCurrentIndex) raises neither of these two, so setItemIndex
    // needs no guard.
    connect(this, &QComboBox::activated, this, &ComboList::changed);
    connect(lineEdit(), &QLineEdit::textEdited, this, &ComboList::changed);
}

int ComboList::itemIndex() const
{
    // Exactly, case included: typed "com1" is no port name and stands for no entry.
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
