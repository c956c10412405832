/*
 * Draws the ADC history as one moving trace per channel, with a legend and scales. The traces live
 * in m_image, in device pixels: advanceTo() shifts it left and adds only the new entries, while
 * redraw() rebuilds it from the history. m_nextSerial, m_pens and m_inkMs carry the state from one
 * drawing to the next. A change of span or size sets m_stale, and paintEvent() then brings layout
 * and image up to date, in that order, before showing them.
 */
#include "controls/trace_plot.h"

#include "adc/adc_history.h"
#include "adc/round_robin.h"

#include <QEvent>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

using Quorlin::AdcChannelCount;
using Quorlin::AdcDisplayMax;

namespace {

constexpr int Margin = 6;
constexpr int Tick = 4;
constexpr int LabelGap = 3;
constexpr int SwatchWidth = 16;
constexpr int SwatchGap = 4;
constexpr int LegendGap = 14;

const QColor Background(0xFF, 0xFF, 0xFF);
const QColor GridColor(0xDC, 0xDC, 0xDC);
const QColor FrameColor(0x80, 0x80, 0x80);
// Distinct on white, and in the same order as in most plotting tools.
const std::array<QColor, AdcChannelCount> TraceColors
    = { QColor(0x1F, 0x77, 0xB4), QColor(0xFF, 0x7F, 0x0E), QColor(0x2C, 0xA0, 0x2C),
          QColor(0xD6, 0x27, 0x28), QColor(0x94, 0x67, 0xBD), QColor(0x8C, 0x56, 0x4B),
          QColor(0xE3, 0x77, 0xC2), QColor(0x7F, 0x7F, 0x7F) };

constexpr std::array<int, 5> ValueTicks = { 0, 256, 512, 768, AdcDisplayMax };

// Rounds up, for a not negative and b positive: ceilDiv(7, 3) is 9 / 3 = 3, ceilDiv(6, 3) is 8 / 3
// = 2.
qint64 ceilDiv(qint64 a, qint64 b)
{
    return (a + b - 1) / b;
}

// The smallest step of a scale from steps that gives at most `most` steps over range.
double scaleStep(double range, std::initializer_list<double> steps, double most)
{
    double step = 1;
    for (const double candidate : steps) {
        step = candidate;
        if (range / candidate <= most)
            break;
    }
    // The steps must ascend. When even the last is too small it is returned all the same, and the
    // scale gets more than `most` steps.
    return step;
}

} // namespace

TracePlot::TracePlot(const AdcHistory *history, QWidget *parent)
    : QWidget(parent)
    , m_history(history)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBackgroundRole(QPalette::Button);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(tr("ADC-Verlauf"));
}

void TracePlot::setSpanMs(int ms)
{
    if (ms <= 0 || ms == m_spanMs)
        return;
    m_spanMs = ms;
    m_stale = true;
    update();
}

void TracePlot::setReferenceVolts(double volts)
{
    if (volts <= 0 || volts == m_referenceVolts)
        return;
    m_referenceVolts = volts;
    // Only the volts scale changes.
    update(m_area.right() + 2, 0, width() - m_area.right() - 2, height());
}

QRect TracePlot::plotArea() const
{
    return m_area;
}

QSize TracePlot::sizeHint() const
{
    return { 640, 320 };
}

QSize TracePlot::minimumSizeHint() const
{
    return { 320, 160 };
}

bool TracePlot::layoutCurrent() const
{
    // The ratio counts too: it can change while size() stays the same, and the image is measured
    // in device pixels.
    return m_layoutSize == size() && m_ratio == devicePixelRatioF();
}

void TracePlot::updateLayout()
{
    m_layoutSize = size();
    m_ratio = devicePixelRatioF();
    m_stale = true;
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();

    const int entry
        = SwatchWidth + SwatchGap + metrics.horizontalAdvance(QStringLiteral("ADC-0")) + LegendGap;
    const int fit = std::max(1, (width() - 2 * Margin) / entry);
    // Only column counts that split eight channels into full rows: room for 5 entries gives 4
    // columns and 2 rows.
    m_legendColumns = fit >= 8 ? 8 : fit >= 4 ? 4 : fit >= 2 ? 2 : 1;
    const int legendRows = AdcChannelCount / m_legendColumns;
    m_legend = QRect(Margin, Margin, width() - 2 * Margin, legendRows * (line + 2));

    const int left = Margin + metrics.horizontalAdvance(QStringLiteral("1023")) + LabelGap + Tick;
    const int right
        = Margin + metrics.horizontalAdvance(QStringLiteral("88,88 V")) + LabelGap + Tick;
    // The label of the highest value is centred on the top row, so half a line of it stands above
    // the area.
    const int top = m_legend.bottom() + 1 + Margin + line / 2;
    const int bottom = Margin + line + LabelGap + Tick;
    m_area = QRect(QPoint(left + 1, top + 1),
        QPoint(std::max(left + 1, width() - right - 2), std::max(top + 1, height() - bottom - 2)));

    // The image starts and ends on whole device pixels within the area.
    const qreal r = m_ratio;
    const QPoint topLeft(int(std::ceil(m_area.left() * r)), int(std::ceil(m_area.top() * r)));
    const QPoint end(
        int(std::floor((m_area.right() + 1) * r)), int(std::floor((m_area.bottom() + 1) * r)));
    // At ratio 1.25 an area from 51 to 300 becomes device pixels 64 up to, not including, 376. A
    // very small area can come out empty, hence the isEmpty() tests elsewhere.
    m_deviceArea = QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()));

    m_gridRows.clear();
    for (const int value : ValueTicks) {
        if (value != 0 && value != AdcDisplayMax)
            m_gridRows.push_back(int(yOf(value)));
    }
}

// Columns count from time zero, not from the left edge, so an entry keeps its column while the
// picture moves on by whole ones. With 600 columns for 60000 ms, 250 ms lies in column 2.
qint64 TracePlot::column(qint64 ms) const
{
    return ms * m_deviceArea.width() / m_spanMs;
}

// The x within an image whose right edge is endColumn, with the fraction kept. With 600 columns
// for 60000 ms and endColumn 700, the image starts at column 100, so 20000 ms is at 200 - 100 =
// 100.
double TracePlot::xOf(qint64 ms, qint64 endColumn) const
{
    return double(ms) * m_deviceArea.width() / m_spanMs - double(endColumn - m_deviceArea.width());
}

// The middle of a pixel row: AdcDisplayMax gives 0.5, the top row, and 0 gives the height less
// 0.5, the bottom one.
double TracePlot::yOf(int value) const
{
    return double(AdcDisplayMax - value) * (m_deviceArea.height() - 1) / AdcDisplayMax + 0.5;
}

bool TracePlot::showsInk(qint64 endColumn) const
{
    // A line's width and a lone point's dot reach two pixels past the point itself.
    return m_inkMs && column(*m_inkMs) + 2 >= endColumn - m_deviceArea.width();
}

void TracePlot::advanceTo(qint64 nowMs)
{
    if (nowMs <= m_nowMs)
        return;
    const qint64 before = column(m_nowMs);
    m_nowMs = nowMs;
    // A stale picture is drawn when it is painted, which has been asked for already. A new
    // pixel ratio comes with a paint of the whole window, which finds it.
    if (m_stale || m_layoutSize != size() || m_deviceArea.isEmpty())
        return;
    const qint64 after = column(nowMs);
    // Entries that came within the same column are not lost: m_nextSerial still points at them,
    // and they are drawn once their column is complete.
    if (after == before)
        return;
    // Nothing is drawn while hidden. Marking the picture stale makes the next paint rebuild it,
    // and makes further calls return early.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    // Indexes shift as the ring drops its oldest entries, serials do not: with m_nextSerial 120
    // and firstSerial() 100 the next entry is at index 20. A negative difference means that
    // undrawn entries were dropped.
    const qsizetype next = std::max<qint64>(0, m_nextSerial - m_history->firstSerial());
    const bool arrived = next < m_history->size() && column(m_history->at(next).ms) < after;
    // Blank scrolled is blank: nothing to draw or show.
    if (!arrived && !showsInk(before))
        return;
    // Points the ring forgot before they were drawn (while the picture stood still) may have
    // ended a trace: the pens no longer tell where the traces come from, so draw it anew.
    if (after - before >= m_deviceArea.width() || m_nextSerial < m_history->firstSerial()) {
        redraw();
    } else {
        scrollBy(int(after - before));
        QPainter painter(&m_image);
        clearColumns(painter, m_image.width() - int(after - before), m_image.width());
        // Runs start from the pens, so each new piece joins the trace drawn earlier, left of the
        // cleared columns.
        drawEntries(painter, next, after);
    }
    // Within the frame only, so that paintEvent() can leave out the legend and the scales.
    update(m_area);
}

std::optional<qint64> TracePlot::nextChangeMs() const
{
    if (m_deviceArea.isEmpty())
        return std::nullopt;
    const qint64 end = column(m_nowMs);
    // With no entry waiting and no ink left in the picture, passing time changes nothing, so there
    // is no time to name.
    if (m_nextSerial >= m_history->endSerial() && !showsInk(end))
        return std::nullopt;
    // The first millisecond of the next column. With 600 columns for 60000 ms and now at 250, end
    // is 2 and the result 300: column(299) is still 2, column(300) is 3.
    return ceilDiv((end + 1) * m_spanMs, m_deviceArea.width());
}

void TracePlot::redraw()
{
    const QSize size = m_deviceArea.size();
    if (m_image.size() != size) {
        m_image = QImage(size, QImage::Format_RGB32);
        // m_stale stays set, so the next paint tries again; until then paintFrame() fills the area
        // with the plain background.
        if (m_image.isNull())
            return;
    }
    m_stale = false;
    QPainter painter(&m_image);
    clearColumns(painter, 0, size.width());

    const qint64 end = column(m_nowMs);
    // The earliest time that falls in the leftmost column: with end 700, 600 columns and 60000 ms
    // that is 100 * 60000 / 600 = 10000. Before the first full span it is 0.
    const qint64 leftMs = ceilDiv(std::max<qint64>(0, end - size.width()) * m_spanMs, size.width());
    const qsizetype first = m_history->firstIndexAt(leftMs);
    // Where the traces come from at the left edge.
    m_pens = {};
    std::array<bool, AdcChannelCount> found {};
    int unresolved = AdcChannelCount;
    // Walking back, the newest entry of a channel before the edge decides: a value leaves a pen,
    // so the line enters from outside the image, and an end leaves none. The walk stops early once
    // every channel is settled.
    for (qsizetype index = first - 1; index >= 0 && unresolved > 0; --index) {
        const AdcHistory::Entry &entry = m_history->at(index);
        if (found[entry.channel])
            continue;
        found[entry.channel] = true;
        --unresolved;
        if (!entry.ends)
            m_pens[entry.channel] = Pen { entry.ms, entry.value };
    }
    m_drawn = {};
    m_inkMs.reset();
    drawEntries(painter, first, end);
}

void TracePlot::scrollBy(int columns)
{
    // columns must not exceed the width, or the difference turns into a huge size; advanceTo()
    // redraws instead in that case. The ranges overlap, which memmove allows.
    const std::size_t bytes = std::size_t(m_image.width() - columns) * sizeof(QRgb);
    for (int y = 0; y < m_image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(m_image.scanLine(y));
        std::memmove(line, line + columns, bytes);
    }
}

void TracePlot::clearColumns(QPainter &painter, int from, int to)
{
    painter.fillRect(QRect(from, 0, to - from, m_image.height()), Background);
    for (const int row : m_gridRows)
        painter.fillRect(QRect(from, row, to - from, 1), GridColor);
}

// Draws the entries from index on that lie before endColumn. The channels are interleaved in the
// history, so points gather in one run per channel, drawn when its trace ends or the loop is done.
// Pens and m_nextSerial are left ready for the next call.
void TracePlot::drawEntries(QPainter &painter, qsizetype index, qint64 endColumn)
{
    painter.setRenderHint(QPainter::Antialiasing);
    std::array<QPolygonF, AdcChannelCount> runs;
    const auto flush = [&](int channel) {
        QPolygonF &run = runs[channel];
        if (run.isEmpty())
            return;
        // A line of one device pixel is drawn as it is, without outlining it first: a whole
        // ring of ten minutes takes a few milliseconds instead of most of a second.
        QPen pen(TraceColors[channel], 1.0);
        pen.setCosmetic(true);
        painter.setPen(pen);
        // A run that starts from a pen has at least two points, so a single one has nothing to its
        // left to join.
        if (run.size() == 1) {
            // A lone point, such as the answer to a request sent by hand, as a dot.
            const double side = 3 * m_ratio;
            painter.fillRect(QRectF(run.first() - QPointF(side, side) / 2, QSizeF(side, side)),
                TraceColors[channel]);
        } else {
            painter.drawPolyline(run);
        }
        run.clear();
    };
    for (; index < m_history->size(); ++index) {
        const AdcHistory::Entry &entry = m_history->at(index);
        // The entry stays for a later call, as m_nextSerial will point at it. Stopping here relies
        // on the entries being in time order.
        if (column(entry.ms) >= endColumn)
            break;
        const int channel = entry.channel;
        if (entry.ends) {
            flush(channel);
            m_pens[channel].reset();
            continue;
        }
        QPolygonF &run = runs[channel];
        if (run.isEmpty() && m_pens[channel])
            run.append(QPointF(xOf(m_pens[channel]->ms, endColumn), yOf(m_pens[channel]->value)));
        run.append(QPointF(xOf(entry.ms, endColumn), yOf(entry.value)));
        m_pens[channel] = Pen { entry.ms, entry.value };
        ++m_drawn[channel];
        m_inkMs = entry.ms;
    }
    for (int channel = 0; channel < AdcChannelCount; ++channel)
        flush(channel);
    // Kept as a serial, because the index may mean another entry by the next call.
    m_nextSerial = m_history->firstSerial() + index;
}

void TracePlot::paintEvent(QPaintEvent *event)
{
    if (!layoutCurrent())
        updateLayout();
    if (m_stale && !m_deviceArea.isEmpty())
        redraw();
    QPainter painter(this);
    // The picture is laid out from the left whatever the window's direction; in a window laid
    // out from right to left (-reverse) the painter took the labels' alignments the other way
    // round, legend names ran into the next swatch, and "-60 s" read "s 60-".
    painter.setLayoutDirection(Qt::LeftToRight);
    const QRect frame = m_area.adjusted(-1, -1, 1, 1);
    if (!frame.contains(event->rect())) {
        painter.fillRect(rect(), palette().color(QPalette::Button));
        paintLegend(painter);
        paintScales(painter);
    }
    paintFrame(painter);
    if (!m_image.isNull() && !m_stale) {
        // Drawn on in device pixels, shown one to one: a painter would scale the image's
        // pixels by its ratio while drawing on it.
        m_image.setDevicePixelRatio(m_ratio);
        painter.drawImage(QPointF(m_deviceArea.topLeft()) / m_ratio, m_image);
        m_image.setDevicePixelRatio(1);
    }
}

void TracePlot::paintFrame(QPainter &painter)
{
    // The frame, and whatever part of a device pixel the image leaves at its edges.
    const QRect frame = m_area.adjusted(-1, -1, 1, 1);
    // Each bar is two pixels thick, one outside m_area and one inside. The image is drawn
    // afterwards and covers the inner one but for the part pixel, so the frame has to come first.
    painter.fillRect(frame.left(), frame.top(), frame.width(), 2, FrameColor);
    painter.fillRect(frame.left(), frame.bottom() - 1, frame.width(), 2, FrameColor);
    painter.fillRect(frame.left(), frame.top(), 2, frame.height(), FrameColor);
    painter.fillRect(frame.right() - 1, frame.top(), 2, frame.height(), FrameColor);
    if (m_image.isNull() || m_stale)
        painter.fillRect(m_area, Background);
}

void TracePlot::paintLegend(QPainter &painter)
{
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height() + 2;
    const int entryWidth = m_legend.width() / m_legendColumns;
    painter.setPen(palette().color(QPalette::WindowText));
    for (int channel = 0; channel < AdcChannelCount; ++channel) {
        // Row by row: with 4 columns, channel 5 stands in column 1 of row 1.
        const int x = m_legend.left() + channel % m_legendColumns * entryWidth;
        const int y = m_legend.top() + channel / m_legendColumns * line;
        painter.fillRect(x, y + line / 2 - 1, SwatchWidth, 3, TraceColors[channel]);
        painter.drawText(QRect(x + SwatchWidth + SwatchGap, y, entryWidth, line),
            Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ADC-%1").arg(channel));
    }
}

void TracePlot::paintScales(QPainter &painter)
{
    const QFontMetrics metrics = fontMetrics();
    const QColor text = palette().color(QPalette::WindowText);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QRect frame = m_area.adjusted(-1, -1, 1, 1);
    const qreal r = m_ratio;
    // The same height as yOf(), but in the widget's pixels: the device area's top is added before
    // dividing by the ratio, so that ticks meet the grid lines.
    const auto rowY = [&](double value) {
        const double y
            = (double(AdcDisplayMax) - value) * (m_deviceArea.height() - 1) / AdcDisplayMax;
        return int(std::floor((m_deviceArea.top() + y) / r));
    };
    painter.setPen(text);
    const int line = metrics.height();

    for (const int value : ValueTicks) {
        const int y = rowY(value);
        painter.fillRect(frame.left() - Tick, y, Tick, 1, FrameColor);
        painter.drawText(QRect(0, y - line / 2, frame.left() - Tick - LabelGap, line),
            Qt::AlignRight | Qt::AlignVCenter, QString::number(value));
    }

    const double volts = m_referenceVolts;
    const double step
        = scaleStep(volts, { 0.05, 0.1, 0.2, 0.25, 0.5, 1, 2, 2.5, 5, 10, 20, 25 }, 6);
    // Just enough decimals for multiples of the step: 1.25 V gives step 0.25 and two decimals, 5 V
    // gives step 1 and none.
    const int decimals = step < 0.1 ? 2 : step < 1 ? (step == 0.25 ? 2 : 1) : step == 2.5 ? 1 : 0;
    // The tiny allowance keeps the last tick when rounding puts k * step a hair above volts.
    for (int k = 0; k * step <= volts * (1 + 1e-9); ++k) {
        const int y = rowY(k * step / volts * AdcDisplayMax);
        painter.fillRect(frame.right() + 1, y, Tick, 1, FrameColor);
        painter.drawText(QRect(frame.right() + 1 + Tick + LabelGap, y - line / 2,
                             width() - frame.right() - Tick - LabelGap, line),
            Qt::AlignLeft | Qt::AlignVCenter,
            german.toString(k * step, 'f', decimals) + QStringLiteral(" V"));
    }

    const double seconds = m_spanMs / 1000.0;
    const double timeStep = scaleStep(seconds, { 1, 2, 5, 10, 15, 30, 60, 120, 300, 600 }, 6);
    const bool minutes = seconds > 120;
    const int top = frame.bottom() + 1;
    for (int k = 0; k * timeStep <= seconds * (1 + 1e-9); ++k) {
        // Now is at the right edge and k counts back from it: with 600 columns for 60 s, each step
        // of 10 s lies 100 columns further left.
        const double device
            = m_deviceArea.right() + 1 - k * timeStep * 1000.0 * m_deviceArea.width() / m_spanMs;
        const int x = int(std::floor(device / r));
        painter.fillRect(x, top, 1, Tick, FrameColor);
        const double shown = minutes ? k * timeStep / 60 : k * timeStep;
        // Above 120 s the step is at least 30 s, so one decimal is enough: 180 s gives 0, 0.5, 1
        // and so on up to 3 minutes, the whole ones without a decimal.
        QString label = german.toString(shown, 'f', minutes && std::fmod(shown, 1.0) != 0 ? 1 : 0)
            + (minutes ? QStringLiteral(" min") : QStringLiteral(" s"));
        if (k > 0)
            label.prepend(QChar(0x2212));
        const int labelWidth = metrics.horizontalAdvance(label);
        // Labels at the ends are pushed inwards to stay readable. The max keeps the upper bound
        // from falling below 0, which std::clamp does not allow.
        const int left = std::clamp(x - labelWidth / 2, 0, std::max(0, width() - labelWidth));
        painter.drawText(QRect(left, top + Tick + LabelGap, labelWidth, line),
            Qt::AlignLeft | Qt::AlignVCenter, label);
    }
}

void TracePlot::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_stale = true;
}

void TracePlot::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // No widget has this invalid size, so layoutCurrent() fails and the next paint measures
        // the labels in the new font.
        m_layoutSize = QSize();
        update();
    }
}
