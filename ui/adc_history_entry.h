#pragma once

#include <QObject>
#include <QPointer>

class AdcHistoryWindow;
class QPoint;
class QWidget;
class TForm1;

// "Verlauf anzeigen…" on the page "ADC": an entry in the context menus of the channels' bars
// and value fields, after a field's own entries, and of the group box "Read". It opens the
// window "ADC-Verlauf", or raises the one that is open; closed, the window is gone and costs
// nothing.
class AdcHistoryEntry : public QObject
{
    Q_OBJECT
public:
    explicit AdcHistoryEntry(TForm1 *form);

    // The text of the entry.
    static QString text();

    // Opens the window, or raises it when it is open; reports it when there was no memory for
    // its record.
    void show();

private:
    // Shows control's context menu at pos: its own entries, if it has any, then this one.
    void offerMenu(QWidget *control, const QPoint &pos);

    TForm1 *m_form;
    QPointer<AdcHistoryWindow> m_window;
};
