#pragma once

// The parts the window is built of: named controls with their start values, panels and
// layouts that clip instead of growing, and the window's fonts.

#include <QFont>
#include <QLayout>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>

class ComboList;
class LogPane;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QTabWidget;
class QWidget;
class TPrecTimer;

namespace FormParts {

inline constexpr int WindowFontPx = 11;
inline constexpr int PageFontPx = 16;
inline constexpr int HintFontPx = 13;

// The pane area of "Debug" at the window's design size; it grows with the window.
inline constexpr QRect PaneAreaGeometry { 192, 8, 468, 300 };

// Only the attributes set here override the parent's font; family and the rest inherit.
QFont pixelFont(int pixelSize, bool bold = false, bool underline = false);

template<class Widget> Widget *named(Widget *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A label that sizes itself to its text.
QLabel *label(QWidget *parent, const char *name, const QString &text, QPoint pos,
    const QFont &font = QFont());
// A label of fixed size whose text starts at its top left corner.
QLabel *boxedLabel(QWidget *parent, const char *name, const QString &text, const QRect &geometry,
    const QFont &font, bool wrap);
QGroupBox *groupBox(QWidget *parent, const char *name, const QString &title, const QRect &geometry);
// A button that is never the default, so Enter presses nothing.
QPushButton *button(QWidget *parent, const char *name, const QString &text, const QRect &geometry);
QCheckBox *checkBox(QWidget *parent, const char *name, const QString &text, const QRect &geometry);
// A one-line field that can be selected and copied but not edited.
QLineEdit *readOnlyField(
    QWidget *parent, const QString &name, const QString &text, const QRect &geometry);
// Puts a field's text line level with the text of the label beside it, in the same parent.
void levelText(QLineEdit *field, const QLabel *label);

template<std::size_t N> QStringList textList(const std::array<const char *, N> &texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QLatin1String(text));
    return list;
}

// An editable list with its entries, one selected, as wide as given and as high as it likes.
ComboList *list(QWidget *parent, const char *name, const QStringList &texts, int selected,
    QPoint pos, int width);
QFrame *panel(QWidget *parent, const char *name);

// A layout that never sets its widget's minimum size: a control that does not fit is
// clipped, as everywhere else in the window.
template<class Layout> Layout *unconstrained(Layout *layout, int margin = 0)
{
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    return layout;
}

// child fills parent's client area, whatever its own minimum size.
void fill(QWidget *parent, QWidget *child, int margin = 0);
// A page of a tab widget, with the given tab caption.
QWidget *page(QTabWidget *pages, const char *name, const QString &caption);

// One log pane with its group box, filling host, above a row with an enable box and a
// clear button.
struct LogSide
{
    LogPane *memo;
    QCheckBox *enable;
    QPushButton *clear;
};

LogSide logSide(QWidget *side, const char *memoHost, const char *buttonRow, const char *group,
    const QString &title, const char *memo, const char *enable, const char *clear, int clearLeft);

// A precision timer with its start settings and a resolution of 1 ms.
TPrecTimer *precTimer(QObject *owner, const char *name, int interval, bool periodic, bool enabled);

} // namespace FormParts
