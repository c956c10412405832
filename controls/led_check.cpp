#include "controls/led_check.h"

#include "link/frame_clock.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

constexpr int LedSide = 16;
constexpr int CaptionGap = 4;
constexpr int CaptionPixelSize = 11;

const QColor LitColor(0x00, 0xFF, 0x00);
// The lit colour dimmed, as an unlit lamp of the same kind would look.
const QColor UnlitColor(0x00, 0x55, 0x00);

// The lamp as assistive tools see it: a check box that only the program checks.
class LedCheckAccessible : public QAccessibleWidget
{
public:
    explicit LedCheckAccessible(TLedCheck *lamp)
        : QAccessibleWidget(lamp, QAccessible::CheckBox)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = static_cast<const TLedCheck *>(widget())->isLit();
        state.readOnly = true;
        return state;
    }
};

QAccessibleInterface *lampInterface(const QString &className, QObject *object)
{
    auto *lamp = qobject_cast<TLedCheck *>(object);
    if (!lamp || className != QLatin1String(TLedCheck::staticMetaObject.className()))
        return nullptr;
    return new LedCheckAccessible(lamp);
}

} // namespace

TLedCheck::TLedCheck(const QString &caption, QWidget *parent)
    : QWidget(parent)
{
    // Assistive tools ask this factory for the lamp's interface. Installed before anything
    // in the construction tells them of the lamp: the first interface asked for is kept.
    [[maybe_unused]] static const bool interfaceKnown
        = (QAccessible::installFactory(lampInterface), true);
    // Family and size are set on the widget itself, so a parent's font does not reach the
    // caption.
    QFont captionFont = font();
    captionFont.setFamily(QStringLiteral("Arial"));
    captionFont.setPixelSize(CaptionPixelSize);
    setFont(captionFont);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    setCaption(caption);
    connect(FrameClock::instance(), &FrameClock::publish, this, [this] {
        if (m_checked == m_shown)
            return;
        m_shown = m_checked;
        // The caption stays as it is; a lamp blinking with every line repaints its square
        // alone.
        update(ledRect());
        if (QAccessible::isActive()) {
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent event(this, changed);
            QAccessible::updateAccessibility(&event);
        }
    });
}

void TLedCheck::setChecked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    FrameClock::instance()->request();
    emit checkedChanged(checked);
}

void TLedCheck::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    m_captionText.setText(caption);
    setAccessibleName(caption);
    updateGeometry();
    update();
}

QSize TLedCheck::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int captionWidth
        = m_caption.isEmpty() ? 0 : CaptionGap + metrics.horizontalAdvance(m_caption);
    return { LedSide + captionWidth, qMax(LedSide, metrics.height()) };
}

QRect TLedCheck::ledRect() const
{
    return { 0, (height() - LedSide) / 2, LedSide, LedSide };
}

void TLedCheck::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect led = ledRect();
    // Filled rectangles rather than pen lines keep the bevel on whole logical pixels, so it
    // scales without blur.
    painter.fillRect(led, palette().color(QPalette::Dark));
    painter.fillRect(led.adjusted(0, 0, -1, -1), palette().color(QPalette::Light));
    painter.fillRect(led.adjusted(1, 1, -1, -1), m_shown ? LitColor : UnlitColor);

    const QRect text(LedSide + CaptionGap, 0, width() - LedSide - CaptionGap, height());
    if (m_caption.isEmpty() || !event->rect().intersects(text))
        return;
    painter.setPen(Qt::black);
    // Placed as a single left-aligned line centred in the height would be.
    const QFontMetrics metrics = fontMetrics();
    const int top = text.top() + (text.height() - metrics.height()) / 2;
    painter.setClipRect(text);
    painter.drawStaticText(text.left(), top, m_captionText);
}

void TLedCheck::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        m_captionText.prepare(QTransform(), font());
}
