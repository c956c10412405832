/*
 * Records the ADC answers that the board link delivers and shows them as curves over time, with a
 * choice of span, a reference voltage, a pause and a CSV export. An answer goes from the link's
 * signal through receive() into the history, which the plot draws from by pointer. Drawing follows
 * the frame clock: a published frame runs advance(), which moves the plot to the present and sets
 * a one-shot timer to request a later frame, should none come by itself. Pausing, hiding or
 * minimising stops only this drawing cycle; recording goes on.
 */
#include "ui/adc_history_window.h"

#include "controls/combo_list.h"
#include "controls/save_file.h"
#include "controls/trace_plot.h"
#include "link/board_link.h"
#include "link/frame_clock.h"
#include "link/receive_result.h"
#include "ui/repaint_pacer.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <new>

using namespace Quorlin;

namespace {

constexpr QSize StartSize { 720, 420 };
constexpr QSize SmallestSize { 400, 240 };
constexpr double StartReferenceVolts = 5.0;

// A voltage with a decimal comma, as the window's German texts write it; a point typed
// counts as the comma.
class VoltField : public QDoubleSpinBox
{
public:
    explicit VoltField(QWidget *parent)
        : QDoubleSpinBox(parent)
    {
        // With this locale the start value 5.0 reads "5,00 V", and the base class takes the comma
        // as the decimal separator.
        setLocale(QLocale(QLocale::German, QLocale::Germany));
    }

    QValidator::State validate(QString &text, int &pos) const override
    {
        // Changed in place, so the field itself shows the comma: "3.3" becomes "3,3" before the
        // base class judges it. One character replaces one, so pos stays right.
        text.replace(QLatin1Char('.'), QLatin1Char(','));
        return QDoubleSpinBox::validate(text, pos);
    }

    double valueFromText(const QString &text) const override
    {
        QString comma = text;
        return QDoubleSpinBox::valueFromText(comma.replace(QLatin1Char('.'), QLatin1Char(',')));
    }
};

// The CSV text written to path through a temporary file beside it; why not, or nothing.
QString writeFile(const QString &path, const QByteArray &text)
{
    // A return before the commit destroys the file object uncommitted, which discards the
    // temporary file and leaves an existing file at path as it was.
    QSaveFile file(path);
    if (QString error = SaveFile::open(file, path); !error.isEmpty())
        return error;
    if (QString error = SaveFile::writeWhole(file, path, text); !error.isEmpty())
        return error;
    return SaveFile::commit(file, path);
}

} // namespace

AdcHistoryWindow::AdcHistoryWindow(BoardLink *link, const Boxes &boxes, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_boxes(boxes)
{
    setObjectName(QStringLiteral("AdcHistory"));
    setWindowTitle(tr("ADC-Verlauf"));
    // Closing deletes the window, and its record with it. Deletion comes later through the event
    // loop, so whoever keeps a pointer needs one that clears itself.
    setAttribute(Qt::WA_DeleteOnClose);
    if (parent) {
        setFont(parent->font());
        setWindowIcon(parent->windowIcon());
    }
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    auto *spanLabel = new QLabel(tr("Zeitraum:"), this);
    // Like the interval lists of the main window: pick an entry, or type it.
    CB_Span = new ComboList(this);
    CB_Span->setObjectName(QStringLiteral("CB_Span"));
    // Entries are added in the order of HistorySpans, so that the list's item index can be handed
    // to historySpanMs() unchanged.
    for (const HistorySpan &span : HistorySpans)
        CB_Span->addItem(QLatin1String(span.text));
    CB_Span->setItemIndex(DefaultHistorySpan);
    spanLabel->setBuddy(CB_Span);

    auto *voltsLabel = new QLabel(tr("URef:"), this);
    ED_URef = new VoltField(this);
    ED_URef->setObjectName(QStringLiteral("ED_URef"));
    ED_URef->setDecimals(2);
    ED_URef->setRange(0.1, 99.99);
    ED_URef->setSingleStep(0.1);
    ED_URef->setSuffix(QStringLiteral(" V"));
    ED_URef->setValue(StartReferenceVolts);
    ED_URef->setToolTip(tr("Referenzspannung des ADC: 1023 entspricht URef"));
    voltsLabel->setBuddy(ED_URef);

    Btn_Pause = new QPushButton(tr("Pause"), this);
    Btn_Pause->setObjectName(QStringLiteral("Btn_Pause"));
    Btn_Pause->setAutoDefault(false);
    Btn_CSV = new QPushButton(tr("CSV speichern…"), this);
    Btn_CSV->setObjectName(QStringLiteral("Btn_CSV"));
    Btn_CSV->setAutoDefault(false);

    Plot = new TracePlot(&m_history, this);
    Plot->setObjectName(QStringLiteral("Plot"));
    // Dereferenced unchecked: DefaultHistorySpan must name an existing entry. The start values are
    // set here directly because the controls are not yet connected to the plot.
    Plot->setSpanMs(*historySpanMs(DefaultHistorySpan));
    Plot->setReferenceVolts(StartReferenceVolts);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(6);
    controls->addWidget(spanLabel);
    controls->addWidget(CB_Span);
    controls->addSpacing(16);
    controls->addWidget(voltsLabel);
    controls->addWidget(ED_URef);
    controls->addStretch(1);
    controls->addWidget(Btn_Pause);
    controls->addWidget(Btn_CSV);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    column->addLayout(controls);
    column->addWidget(Plot, 1);
    // No smaller than the row of controls needs in the window's font: squeezed below that,
    // the buttons would cut off their captions.
    setMinimumSize(SmallestSize.expandedTo(column->minimumSize()));
    resize(StartSize);
    // A field with the focus would blink its cursor, and wake the loop, twice a second.
    Btn_Pause->setFocus();

    new RepaintPacer(this);
    m_wake.setSingleShot(true);
    m_wake.setTimerType(Qt::CoarseTimer);
    connect(&m_wake, &QTimer::timeout, this, [] { FrameClock::instance()->request(); });
    // After the serial port has handed over what arrived and before the window paints.
    connect(FrameClock::instance(), &FrameClock::publish, this, &AdcHistoryWindow::advance);

    // Text that names no entry leaves the span as it is.
    const auto takeSpan = [this] {
        // Another span can shift the moment at which the picture next changes, so the wake time is
        // worked out again.
        if (const std::optional<int> ms = historySpanMs(CB_Span->itemIndex())) {
            Plot->setSpanMs(*ms);
            armWake();
        }
    };
    connect(CB_Span, &ComboList::changed, this, takeSpan);
    connect(ED_URef, &QDoubleSpinBox::valueChanged, Plot, &TracePlot::setReferenceVolts);
    connect(Btn_Pause, &QPushButton::clicked, this, &AdcHistoryWindow::togglePause);
    connect(Btn_CSV, &QPushButton::clicked, this, &AdcHistoryWindow::saveCsvAs);

    m_clock.start();
    connect(link, &BoardLink::received, this, &AdcHistoryWindow::receive);
    // Closing the gate ends the trace of every channel; unticking a box, below, ends only that
    // channel's.
    connect(link, &BoardLink::gateChanged, this, [this](bool open) {
        if (!open)
            endTraces();
    });
    for (int channel = 0; channel < AdcChannelCount; ++channel) {
        connect(m_boxes[channel], &QCheckBox::toggled, this, [this, channel](bool checked) {
            if (!checked)
                m_history.endTrace(elapsedMs(), channel);
        });
    }
}

AdcHistoryWindow::~AdcHistoryWindow() = default;

void AdcHistoryWindow::endTraces()
{
    for (int channel = 0; channel < AdcChannelCount; ++channel)
        m_history.endTrace(elapsedMs(), channel);
}

// Leaving the page ends the running traces at once. The flag is kept because answers can still
// arrive while nothing is polled.
void AdcHistoryWindow::setPolling(bool polling)
{
    m_polling = polling;
    if (!polling)
        endTraces();
}

void AdcHistoryWindow::receive(const ReceiveResult &result)
{
    // The boxes count as they are when the event arrives, as for the page's displays.
    AdcChannels checked {};
    for (int channel = 0; channel < AdcChannelCount; ++channel)
        checked[channel] = m_boxes[channel]->isChecked();
    if (m_history.record(elapsedMs(), result.answers, checked) > 0) {
        // Without polling, each event's answers are cut off right after recording, so that two
        // readings asked for by hand are not joined.
        if (!m_polling)
            endTraces();
        armWake();
    }
}

bool AdcHistoryWindow::drawing() const
{
    // Qt counts a minimised window as visible, hence the separate test.
    return !m_paused && isVisible() && !isMinimized();
}

void AdcHistoryWindow::advance()
{
    if (!drawing())
        return;
    Plot->advanceTo(elapsedMs());
    armWake();
}

// Sets the timer for the plot's next change, or stops it when nothing is drawn or no change is
// due. With a change at 5000 ms and the clock at 4200, it runs for 800 ms plus FrameMs.
void AdcHistoryWindow::armWake()
{
    const std::optional<qint64> next = drawing() ? Plot->nextChangeMs() : std::nullopt;
    if (!next) {
        m_wake.stop();
        return;
    }
    // While frames come anyway, one of them takes the picture on and this never fires.
    const qint64 due = *next + FrameMs;
    // The due time is compared only while the timer runs; after a stop, the stored value is stale.
    if (m_wake.isActive() && due == m_wakeAtMs)
        return;
    m_wakeAtMs = due;
    // A due time already past gives 0, which fires on the next pass of the event loop; the upper
    // bound keeps the cast to int from overflowing.
    m_wake.start(int(std::clamp<qint64>(due - elapsedMs(), 0, std::numeric_limits<int>::max())));
}

// Resuming jumps to the present, and what was recorded during the pause is in the history by then.
void AdcHistoryWindow::togglePause()
{
    m_paused = !m_paused;
    Btn_Pause->setText(m_paused ? tr("Weiter") : tr("Pause"));
    if (m_paused)
        m_wake.stop();
    else
        advance();
}

// Returns whether the file was written; a failure is also announced through saveFailed. The try
// block covers building the text as well as writing it, so running out of memory in either becomes
// an ordinary error message.
bool AdcHistoryWindow::saveCsv(const QString &path)
{
    QString error;
    try {
        error = writeFile(path, m_history.csv());
    } catch (const std::bad_alloc &) {
        error = SaveFile::noMemory(path);
    }
    if (error.isEmpty())
        return true;
    emit saveFailed(error);
    return false;
}

void AdcHistoryWindow::saveCsvAs()
{
    const QString path = SaveFile::askPath(this, tr("CSV speichern"),
        QStringLiteral("ADC-Verlauf.csv"), tr("CSV-Dateien (*.csv);;Alle Dateien (*)"));
    // An empty path ends this with neither a file nor an error.
    if (!path.isEmpty())
        saveCsv(path);
}

void AdcHistoryWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window already counts as visible here, so the plot catches up at once unless paused or
    // minimised.
    advance();
}

void AdcHistoryWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_wake.stop();
}

void AdcHistoryWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        if (isMinimized())
            m_wake.stop();
        else
            advance();
    }
}
