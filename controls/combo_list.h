#pragma once

#include <QComboBox>

// An editable drop-down list that completes typed text inline to the first entry beginning
// with it, whatever the case, and then shows that entry's text. The selected entry is the one
// whose text the field holds; text that matches no entry means none is selected. changed()
// is raised for the user's picks and typing only, never for a selection made from code.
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
    // OnChange: the user picked an entry or typed into the field. For typing it comes once
    // per keystroke, after the completion, so the selected entry is already the new one.
    void changed();
    // The drop-down is about to open: what its entries say may be brought up to date.
    void aboutToShowPopup();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // Keys sent to the field itself pass through the same steps as those sent to the list.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One key, input or focus change of the field: runs deliver, completes what it typed,
    // and raises changed() once if the text was edited or the selected entry changed.
    template<class Deliver> void userAction(bool typing, Deliver deliver);
    // The typed text at the cursor completed to the first entry that begins with it, the
    // completed part selected.
    void complete();
    // The list's own current entry follows the field, so that the arrow keys and the
    // drop-down go on from the entry shown.
    void followField();
    void fieldEdited();
    void entryActivated();

    int m_actionDepth = 0;
    bool m_editedInAction = false;
};
