#pragma once

#include <QComboBox>

// An editable drop-down list that completes typed text inline to the first entry beginning
// with it. The selected entry is the one whose text the field holds; text that matches no
// entry means none is selected. changed() is raised for the user's picks and typing only,
// never for a selection made from code.
class ComboList : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboList(QWidget *parent = nullptr);

    // The index of the entry whose text the field holds, or -1.
    int itemIndex() const;
    // Selects an entry from code, without raising changed().
    void setItemIndex(int index);

    // Raises aboutToShowPopup() before the drop-down opens.
    void showPopup() override;

signals:
    // OnChange: the user picked an entry or typed into the field.
    void changed();
    // The drop-down is about to open: what its entries say may be brought up to date.
    void aboutToShowPopup();
};
