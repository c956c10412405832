#include "controls/box_line.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {

constexpr int RowWidth
    = TBoxLine::BoxCount * TBoxLine::BoxSize + (TBoxLine::BoxCount - 1) * TBoxLine::BoxGap;
constexpr int LabelGap = 2;
constexpr int DigitPixelSize = 12;
constexpr int LabelPixelSize = 11;

QFont pixelFont(QFont font, int pixelSize, bool bold)
{
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Assistive tools go through the boxes from left to right, as the row shows them.
int childOfBox(int box)
{
    return TBoxLine::BoxCount - 1 - box;
}

// One box as assistive tools see it: a check box, checked while it shows "1"; its toggle
// action presses it, as a mouse button would.
class BitBoxAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    BitBoxAccessible(TBoxLine *row, int box)
        : m_row(row)
        , m_box(box)
    {
    }

    bool isValid() const override { return !m_row.isNull(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_row ? m_row->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_row.data());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? QStringLiteral("Bit %1").arg(m_box) : QString();
    }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override
    {
        if (!m_row)
            return {};
        const QRect box = m_row->boxRect(m_box);
        return { m_row->mapToGlobal(box.topLeft()), box.size() };
    }
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!m_row) {
            state.invalid = true;
            return state;
        }
        const QAccessible::State rowState = parent()->state();
        state.invisible = rowState.invisible;
        state.offscreen = rowState.offscreen;
        state.disabled = rowState.disabled;
        state.checkable = true;
        state.checked = m_row->status(m_box);
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface
            ? static_cast<QAccessibleActionInterface *>(this)
            : nullptr;
    }

    QStringList actionNames() const override { return { toggleAction() }; }
    void doAction(const QString &name) override
    {
        // A row out of view (a port page not shown) holds the bits of its last read; a press
        // is taken only where a mouse could give it.
        if (name == toggleAction() && m_row && m_row->isEnabled() && m_row->isVisible())
            emit m_row->clicked(m_row, m_box, m_row->status(m_box));
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<TBoxLine> m_row;
    int m_box;
};

// The row as assistive tools see it: a group named by its group box, described by its bits,
// with a check box for each box.
class BoxLineAccessible : public QAccessibleWidget
{
public:
    explicit BoxLineAccessible(TBoxLine *row)
        : QAccessibleWidget(row, QAccessible::Grouping)
    {
    }
    ~BoxLineAccessible() override
    {
        for (const QAccessible::Id id : m_boxes) {
            if (id)
                QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return TBoxLine::BoxCount; }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= TBoxLine::BoxCount)
            return nullptr;
        QAccessible::Id &id = m_boxes[size_t(index)];
        if (!id) {
            id = QAccessible::registerAccessibleInterface(
                new BitBoxAccessible(static_cast<TBoxLine *>(widget()), childOfBox(index)));
        }
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int index = 0; index < TBoxLine::BoxCount; ++index) {
            if (m_boxes[size_t(index)]
                && QAccessible::accessibleInterface(m_boxes[size_t(index)]) == child)
                return index;
        }
        return -1;
    }

private:
    // Made when first asked for, owned by the accessibility cache.
    mutable std::array<QAccessible::Id, TBoxLine::BoxCount> m_boxes {};
};

QAccessibleInterface *rowInterface(const QString &className, QObject *object)
{
    auto *row = qobject_cast<TBoxLine *>(object);
    if (!row || className != QLatin1String(TBoxLine::staticMetaObject.className()))
        return nullptr;
    return new BoxLineAccessible(row);
}

} // namespace

TBoxLine::TBoxLine(QWidget *parent)
    : QWidget(parent)
{
    // Assistive tools ask this factory for the row's interface. Installed before anything
    // in the construction tells them of the row: the first interface asked for is kept.
    [[maybe_unused]] static const bool interfaceKnown
        = (QAccessible::installFactory(rowInterface), true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    updateFonts();
    updateDescription();
}

bool TBoxLine::status(int box) const
{
    return box >= 0 && box < BoxCount && m_status[box];
}

void TBoxLine::setStatus(int box, bool on)
{
    if (box < 0 || box >= BoxCount || m_status[box] == on)
        return;
    const std::array<bool, BoxCount> before = m_status;
    m_status[box] = on;
    tellChanged(before);
    describeWhenShown();
    update(boxRect(box));
}

void TBoxLine::setStatuses(const std::array<bool, BoxCount> &status)
{
    if (status == m_status)
        return;
    QRect changed;
    for (int box = 0; box < BoxCount; ++box) {
        if (status[box] != m_status[box])
            changed |= boxRect(box);
    }
    const std::array<bool, BoxCount> before = m_status;
    m_status = status;
    tellChanged(before);
    // Assistive tools hear of the row once, not once a bit, and of a row out of view when it
    // comes into view.
    describeWhenShown();
    update(changed);
}

int TBoxLine::boxAt(const QPoint &pos) const
{
    const int top = blockTop();
    const int x = pos.x() - (width() - RowWidth) / 2;
    if (pos.y() < top || pos.y() >= top + BoxSize || x < 0 || x >= RowWidth)
        return -1;
    if (x % (BoxSize + BoxGap) >= BoxSize)
        return -1;
    return BoxCount - 1 - x / (BoxSize + BoxGap);
}

QRect TBoxLine::boxRect(int box) const
{
    if (box < 0 || box >= BoxCount)
        return {};
    const int left = (width() - RowWidth) / 2 + (BoxCount - 1 - box) * (BoxSize + BoxGap);
    return { left, blockTop(), BoxSize, BoxSize };
}

QSize TBoxLine::sizeHint() const
{
    return { 153, 49 };
}

void TBoxLine::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    // What the group box behind shows, so that the row is opaque without standing out.
    painter.fillRect(dirty, palette().brush(backgroundRole()));

    const QColor frame = palette().color(QPalette::Dark);
    for (int box = 0; box < BoxCount; ++box) {
        const QRect square = boxRect(box);
        const QRect label(square.left() - BoxGap / 2, square.bottom() + 1 + LabelGap,
            BoxSize + BoxGap, labelHeight());
        // A new value repaints the boxes that changed; the others are left as they are.
        if (!dirty.intersects(square) && !dirty.intersects(label))
            continue;
        painter.fillRect(square, frame);
        painter.fillRect(square.adjusted(1, 1, -1, -1), Qt::white);
        painter.setFont(m_digitFont);
        painter.setPen(m_status[box] ? Qt::red : Qt::blue);
        painter.drawText(
            square, Qt::AlignCenter, m_status[box] ? QStringLiteral("1") : QStringLiteral("0"));
        painter.setFont(m_labelFont);
        painter.setPen(Qt::black);
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, QString::number(box));
    }
}

void TBoxLine::mousePressEvent(QMouseEvent *event)
{
    // Under a fractional scale factor the position falls between logical pixels; the box is
    // the one whose pixel holds it.
    const QPointF pos = event->position();
    const int box = boxAt(QPoint(int(std::floor(pos.x())), int(std::floor(pos.y()))));
    if (box < 0) {
        event->ignore();
        return;
    }
    event->accept();
    emit clicked(this, box, m_status[box]);
}

void TBoxLine::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click arrives here; it is a press like any other.
    mousePressEvent(event);
}

void TBoxLine::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateFonts();
}

void TBoxLine::updateFonts()
{
    m_digitFont = pixelFont(font(), DigitPixelSize, true);
    m_labelFont = pixelFont(font(), LabelPixelSize, false);
    m_labelHeight = QFontMetrics(m_labelFont).height();
    update();
}

int TBoxLine::blockTop() const
{
    return qMax(0, (height() - (BoxSize + LabelGap + labelHeight())) / 2);
}

void TBoxLine::describeWhenShown()
{
    m_described = isVisible();
    if (m_described)
        updateDescription();
}

void TBoxLine::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_described) {
        m_described = true;
        updateDescription();
    }
}

void TBoxLine::tellChanged(const std::array<bool, BoxCount> &before)
{
    if (!QAccessible::isActive())
        return;
    for (int box = 0; box < BoxCount; ++box) {
        if (before[box] == m_status[box])
            continue;
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        event.setChild(childOfBox(box));
        QAccessible::updateAccessibility(&event);
    }
}

void TBoxLine::updateDescription()
{
    // Read from left to right, as the row shows it: most significant bit first.
    QString bits;
    for (int box = BoxCount - 1; box >= 0; --box)
        bits += m_status[box] ? QLatin1Char('1') : QLatin1Char('0');
    setAccessibleDescription(bits);
}
