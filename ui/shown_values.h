#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QLineEdit;
class QProgressBar;

// Sets the value displays of a window (read-only fields and bars) so that a display out of
// view costs nothing: its newest value waits and is taken when the display comes into view,
// before it is painted. A display in view takes a value at once, and only when it differs,
// so that an unchanged value neither lays out text nor repaints.
class ShownValues : public QObject
{
    Q_OBJECT
public:
    explicit ShownValues(QObject *parent = nullptr);

    void setText(QLineEdit *field, const QString &text);
    void setValue(QProgressBar *bar, int value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QHash<QLineEdit *, QString> m_texts;
    QHash<QProgressBar *, int> m_values;
};
