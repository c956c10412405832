#include "ui/layout_parts.h"

#include "controls/combo_list.h"
#include "controls/group_box_style.h"
#include "controls/log_pane.h"
#include "controls/value_style.h"
#include "timer/prec_timer.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace FormParts {

namespace {

const QColor Silver { 0xC0, 0xC0, 0xC0 };
constexpr int ButtonRowHeight = 38;
// A top-aligned QLineEdit keeps one pixel of its own between its frame and its text.
constexpr int LineEditTextGap = 1;

} // namespace

QFont pixelFont(int pixelSize, bool bold, bool underline)
{
    QFont font;
    font.setPixelSize(pixelSize);
    if (bold)
        font.setBold(true);
    if (underline)
        font.setUnderline(true);
    return font;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, QPoint pos, const QFont &font)
{
    auto *label = named(new QLabel(text, parent), name);
    label->setFont(font);
    label->move(pos);
    label->adjustSize();
    return label;
}

QLabel *boxedLabel(QWidget *parent, const char *name, const QString &text, const QRect &geometry,
    const QFont &font, bool wrap)
{
    auto *label = named(new QLabel(text, parent), name);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(wrap);
    label->setGeometry(geometry);
    return label;
}

QGroupBox *groupBox(QWidget *parent, const char *name, const QString &title, const QRect &geometry)
{
    auto *box = named(new QGroupBox(title, parent), name);
    GroupBoxStyle::apply(box);
    box->setGeometry(geometry);
    return box;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *button = named(new QPushButton(text, parent), name);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setGeometry(geometry);
    return button;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *box = named(new QCheckBox(text, parent), name);
    box->setGeometry(geometry);
    return box;
}

QLineEdit *readOnlyField(
    QWidget *parent, const QString &name, const QString &text, const QRect &geometry)
{
    auto *field = new QLineEdit(text, parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    // A click still gives it the focus, so that its text can be selected and copied; the Tab
    // key and a page change pass it by.
    field->setFocusPolicy(Qt::ClickFocus);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Silver);
    field->setPalette(palette);
    field->setGeometry(geometry);
    ValueStyle::apply(field);
    return field;
}

void levelText(QLineEdit *field, const QLabel *label)
{
    // A label centres its text in its own height, an odd pixel going below the text.
    const int labelTextTop
        = label->y() + (label->height() - QFontMetrics(label->font()).height() + 1) / 2;
    field->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    field->setTextMargins(
        0, labelTextTop - field->y() - ValueStyle::FrameWidth - LineEditTextGap, 0, 0);
}

ComboList *list(QWidget *parent, const char *name, const QStringList &texts, int selected,
    QPoint pos, int width)
{
    auto *list = named(new ComboList(parent), name);
    list->addItems(texts);
    list->setItemIndex(selected);
    list->setGeometry(pos.x(), pos.y(), width, list->sizeHint().height());
    return list;
}

QFrame *panel(QWidget *parent, const char *name)
{
    auto *panel = named(new QFrame(parent), name);
    panel->setFrameStyle(QFrame::NoFrame);
    return panel;
}

void fill(QWidget *parent, QWidget *child, int margin)
{
    child->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    unconstrained(new QVBoxLayout(parent), margin)->addWidget(child);
}

QWidget *page(QTabWidget *pages, const char *name, const QString &caption)
{
    // A tab picked with the mouse keeps the focus on the tab bar; were the focus left in the
    // page before, the page change would hand it to the first field of the new one.
    pages->tabBar()->setFocusPolicy(Qt::StrongFocus);
    auto *page = named(new QWidget(pages), name);
    page->setAutoFillBackground(true);
    pages->addTab(page, caption);
    return page;
}

LogSide logSide(QWidget *side, const char *memoHost, const char *buttonRow, const char *group,
    const QString &title, const char *memo, const char *enable, const char *clear, int clearLeft)
{
    auto *host = panel(side, memoHost);
    auto *row = panel(side, buttonRow);
    auto *sideLayout = unconstrained(new QVBoxLayout(side));
    host->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->setFixedHeight(ButtonRowHeight);
    sideLayout->addWidget(host, 1);
    sideLayout->addWidget(row);

    auto *box = named(new QGroupBox(title, host), group);
    GroupBoxStyle::apply(box);
    fill(host, box);
    auto *pane = named(new LogPane(box), memo);
    // A list takes no name from its group box, as a text field would.
    pane->setAccessibleName(title);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fill(box, pane, 2);

    return { pane, checkBox(row, enable, QStringLiteral("enable"), { 16, 8, 81, 17 }),
        button(row, clear, QStringLiteral("CLR"), { clearLeft, 8, 51, 25 }) };
}

TPrecTimer *precTimer(QObject *owner, const char *name, int interval, bool periodic, bool enabled)
{
    auto *timer = named(new TPrecTimer(owner), name);
    timer->setInterval(interval);
    timer->setResolution(1);
    timer->setPeriodic(periodic);
    timer->setEnabled(enabled);
    return timer;
}

} // namespace FormParts
