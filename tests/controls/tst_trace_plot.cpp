#include "controls/trace_plot.h"

#include "adc/adc_history.h"
#include "support/paint_counter.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Quorlin;

namespace {

AdcChannels allChecked()
{
    AdcChannels all;
    all.fill(true);
    return all;
}

} // namespace

// The trace plot: it moves on when time has moved on by a pixel, not more often; it draws
// each point once and every point before the pixel it shows; it repaints only what changed.
class tst_TracePlot : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void movesOnOncePerPixelOfTime_data();
    void movesOnOncePerPixelOfTime();
    void drawsEveryPointOnce_data();
    void drawsEveryPointOnce();
    void blankPictureStaysQuiet();
    void settersRepaintWhatChanged_data();
    void settersRepaintWhatChanged();
    void rightToLeftWindowShowsTheSamePicture();
    void endedTraceBridgesNoGap_data();
    void endedTraceBridgesNoGap();
    void pointsShowAtEveryValue_data();
    void pointsShowAtEveryValue();

private:
    // One answer of a channel at ms.
    void record(qint64 ms, int channel, int value);

    std::unique_ptr<AdcHistory> m_history;
    std::unique_ptr<TracePlot> m_plot;
    std::unique_ptr<PaintCounter> m_paints;
};

void tst_TracePlot::init()
{
    m_history = std::make_unique<AdcHistory>();
    m_plot = std::make_unique<TracePlot>(m_history.get());
    m_plot->resize(600, 300);
    m_plot->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_plot.get()));
    m_paints = std::make_unique<PaintCounter>(m_plot.get());
    m_paints->takeRects();
    QVERIFY(!m_plot->plotArea().isEmpty());
}

void tst_TracePlot::cleanup()
{
    m_paints.reset();
    m_plot.reset();
    m_history.reset();
}

void tst_TracePlot::record(qint64 ms, int channel, int value)
{
    m_history->record(ms, { AdcAnswer { channel, value } }, allChecked());
}

void tst_TracePlot::movesOnOncePerPixelOfTime_data()
{
    QTest::addColumn<int>("spanMs");
    for (const HistorySpan &span : HistorySpans)
        QTest::addRow("%s", span.text) << span.seconds * 1000;
}

void tst_TracePlot::movesOnOncePerPixelOfTime()
{
    QFETCH(int, spanMs);
    m_plot->setSpanMs(spanMs);
    m_paints->takeRects();
    const double msPerPixel = double(spanMs) / m_plot->plotArea().width();
    record(0, 3, 500);

    // The picture ends with the last full pixel: the point joins it once its pixel is full.
    const std::optional<qint64> first = m_plot->nextChangeMs();
    QVERIFY(first);
    QVERIFY(*first > 0 && *first <= std::ceil(msPerPixel));
    m_plot->advanceTo(*first - 1);
    QCOMPARE(m_paints->takeRects(), QList<QRect>());
    QCOMPARE(m_plot->drawnPoints(3), 0);
    m_plot->advanceTo(*first);
    QCOMPARE(m_paints->takeRects(), QList<QRect>({ m_plot->plotArea() }));
    QCOMPARE(m_plot->drawnPoints(3), 1);

    // Within the next pixel nothing changes, however often it is asked.
    const std::optional<qint64> second = m_plot->nextChangeMs();
    QVERIFY(second);
    QVERIFY(*second - *first >= std::floor(msPerPixel));
    QVERIFY(*second - *first <= std::ceil(msPerPixel));
    for (qint64 ms = *first + 1; ms < *second; ms += 3)
        m_plot->advanceTo(ms);
    QCOMPARE(m_paints->takeRects(), QList<QRect>());

    // Many pixels at once are one paint.
    m_plot->advanceTo(*second + qint64(20 * msPerPixel));
    QCOMPARE(m_paints->takeRects(), QList<QRect>({ m_plot->plotArea() }));
    QCOMPARE(m_plot->shownMs(), *second + qint64(20 * msPerPixel));
}

void tst_TracePlot::drawsEveryPointOnce_data()
{
    QTest::addColumn<int>("spanMs");
    // How far each advance goes; 0 for exactly to the next change of the picture.
    QTest::addColumn<int>("stepMs");
    // Whether the picture is drawn afresh at the end, as after a resize.
    QTest::addColumn<bool>("redrawn");

    QTest::newRow("10 s, pixel by pixel") << 10000 << 0 << false;
    QTest::newRow("60 s, pixel by pixel") << 60000 << 0 << false;
    QTest::newRow("10 s, a frame at a time") << 10000 << 33 << false;
    QTest::newRow("60 s, every 1.7 s") << 60000 << 1700 << false;
    QTest::newRow("10 s, half a span at a time") << 10000 << 5000 << false;
    QTest::newRow("10 s, a frame at a time, then resized") << 10000 << 33 << true;
    QTest::newRow("60 s, pixel by pixel, then resized") << 60000 << 0 << true;
}

void tst_TracePlot::drawsEveryPointOnce()
{
    QFETCH(int, spanMs);
    QFETCH(int, stepMs);
    QFETCH(bool, redrawn);
    m_plot->setSpanMs(spanMs);
    m_paints->takeRects();

    // Eight channels polled in turn every 25 ms, one of them cleared for a while, for less
    // than a span, so that every point stays in the picture.
    const qint64 endMs = spanMs * 9 / 10;
    qint64 shown = 0;
    for (qint64 ms = 0; ms < endMs; ms += 25) {
        const int channel = int(ms / 25 % 8);
        if (channel == 5 && ms > endMs / 3 && ms < endMs / 2)
            m_history->endTrace(ms, channel);
        else
            record(ms, channel, int(ms % 1024));
        while (true) {
            const qint64 next
                = stepMs == 0 ? m_plot->nextChangeMs().value_or(ms + 1) : shown + stepMs;
            if (next > ms)
                break;
            m_plot->advanceTo(next);
            shown = next;
        }
    }
    if (redrawn) {
        m_plot->resize(480, 260);
        QCOMPARE(m_paints->takeRects().size(), 1);
    }

    // Every point before the last full pixel of the picture is drawn, none twice, and none
    // of the pixel still filling.
    const qint64 nextChange = *m_plot->nextChangeMs();
    const double msPerPixel = double(spanMs) / m_plot->plotArea().width();
    std::array<int, AdcChannelCount> before {};
    std::array<int, AdcChannelCount> upToShown {};
    for (qsizetype index = 0; index < m_history->size(); ++index) {
        const AdcHistory::Entry &entry = m_history->at(index);
        if (entry.ends)
            continue;
        if (entry.ms < nextChange - msPerPixel - 1)
            ++before[entry.channel];
        if (entry.ms < shown)
            ++upToShown[entry.channel];
    }
    for (int channel = 0; channel < AdcChannelCount; ++channel) {
        const int drawn = m_plot->drawnPoints(channel);
        QVERIFY2(drawn >= before[channel] && drawn <= upToShown[channel],
            qPrintable(QStringLiteral("channel %1: %2 drawn, %3 to %4 expected")
                           .arg(channel)
                           .arg(drawn)
                           .arg(before[channel])
                           .arg(upToShown[channel])));
        if (stepMs == 0 && !redrawn)
            QCOMPARE(drawn, upToShown[channel]);
    }
}

void tst_TracePlot::blankPictureStaysQuiet()
{
    m_plot->setSpanMs(10000);
    m_paints->takeRects();
    // Nothing recorded: time passing changes nothing, and nothing asks to be woken.
    QCOMPARE(m_plot->nextChangeMs(), std::nullopt);
    for (qint64 ms = 1; ms < 30000; ms += 250)
        m_plot->advanceTo(ms);
    QCOMPARE(m_paints->takeRects(), QList<QRect>());

    // One point: the picture moves on until the point has left it on the left, then rests.
    qint64 ms = m_plot->shownMs();
    record(ms, 0, 1023);
    QVERIFY(m_plot->nextChangeMs());
    int changes = 0;
    while (const std::optional<qint64> next = m_plot->nextChangeMs()) {
        QVERIFY(*next > ms);
        ms = *next;
        m_plot->advanceTo(ms);
        ++changes;
        QVERIFY(changes <= m_plot->plotArea().width() + 4);
    }
    QVERIFY(changes >= m_plot->plotArea().width());
    m_paints->takeRects();
    m_plot->advanceTo(ms + 60000);
    QCOMPARE(m_paints->takeRects(), QList<QRect>());

    // A new point wakes it again.
    record(ms + 60000, 1, 5);
    QVERIFY(m_plot->nextChangeMs());
}

void tst_TracePlot::settersRepaintWhatChanged_data()
{
    QTest::addColumn<int>("spanMs");
    QTest::addColumn<double>("volts");
    // Whether the whole control is repainted, or the volts scale alone.
    QTest::addColumn<int>("paints");
    QTest::addColumn<bool>("whole");

    QTest::newRow("same span and voltage: nothing") << 60000 << 5.0 << 0 << false;
    QTest::newRow("other span: all of it") << 30000 << 5.0 << 1 << true;
    QTest::newRow("other voltage: the volts scale") << 60000 << 3.3 << 1 << false;
}

void tst_TracePlot::settersRepaintWhatChanged()
{
    QFETCH(int, spanMs);
    QFETCH(double, volts);
    QFETCH(int, paints);
    QFETCH(bool, whole);
    m_plot->setSpanMs(60000);
    m_plot->setReferenceVolts(5.0);
    m_paints->takeRects();

    m_plot->setSpanMs(spanMs);
    m_plot->setReferenceVolts(volts);
    QCOMPARE(m_plot->spanMs(), spanMs);
    QCOMPARE(m_plot->referenceVolts(), volts);
    const QList<QRect> rects = m_paints->takeRects();
    QCOMPARE(rects.size(), paints);
    if (paints == 0)
        return;
    if (whole) {
        QCOMPARE(rects.first(), m_plot->rect());
    } else {
        QVERIFY(!rects.first().intersects(m_plot->plotArea()));
        QVERIFY(rects.first().left() > m_plot->plotArea().right());
    }
}

void tst_TracePlot::rightToLeftWindowShowsTheSamePicture()
{
    // The picture is not mirrored in a window laid out from right to left (-reverse): the
    // value scale stays on the left and time runs to now at the right, so its labels keep
    // their places beside the ticks and swatches and read as they do otherwise ("-60 s",
    // "5 V").
    for (int ms = 0; ms <= 60000; ms += 250)
        record(ms, ms / 250 % AdcChannelCount, ms / 60 % 1024);
    m_plot->advanceTo(60000);
    const QImage expected = m_plot->grab().toImage();

    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const auto restore = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
    QVERIFY(m_plot->isRightToLeft());
    QCOMPARE(m_plot->grab().toImage(), expected);
}

namespace {

// The pixels of channel 0's blue between two times of a picture that ends at nowMs.
int channel0Ink(const QImage &picture, int spanMs, qint64 nowMs, qint64 fromMs, qint64 toMs)
{
    const double pixelsPerMs = double(picture.width()) / spanMs;
    const int from = std::max(0, picture.width() - int(std::ceil((nowMs - fromMs) * pixelsPerMs)));
    const int to = picture.width() - int(std::ceil((nowMs - toMs) * pixelsPerMs));
    if (from >= to)
        return -1;
    int inked = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = from; x < to; ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (qBlue(pixel) > qRed(pixel) + 40)
                ++inked;
        }
    }
    return inked;
}

} // namespace

void tst_TracePlot::endedTraceBridgesNoGap_data()
{
    QTest::addColumn<int>("spanMs");
    QTest::addColumn<bool>("lost");
    // Channel 0 drawn, then its trace ended (the port closed), then a new point of it.
    QTest::newRow("the end drawn as it came") << 60000 << false;
    // While the picture stood still (paused), so many answers came that the ring forgot the
    // point and the end before they were drawn.
    QTest::newRow("the end forgotten by the ring") << 60000 << true;
    // The end lies left of the picture, which is drawn anew.
    QTest::newRow("the end left of the picture") << 10000 << false;
}

void tst_TracePlot::endedTraceBridgesNoGap()
{
    QFETCH(int, spanMs);
    QFETCH(bool, lost);
    m_plot->setSpanMs(spanMs);
    m_paints->takeRects();
    record(1000, 0, 100);
    m_plot->advanceTo(2000);
    QCOMPARE(m_plot->drawnPoints(0), 1);
    m_history->endTrace(2500, 0);
    if (lost) {
        for (qsizetype n = 0; n < AdcHistory::Capacity; ++n)
            record(3000, 1, 900);
    }
    record(25000, 0, 100);
    QCOMPARE(m_history->firstSerial() > 2, lost);
    m_plot->advanceTo(30000);

    // Between the end and the new point the picture shows no trace: nothing joins the new
    // point to the one drawn before.
    const QImage picture
        = m_plot->grab(m_plot->plotArea()).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(channel0Ink(picture, spanMs, 30000, 5000, 23000), 0);
}

void tst_TracePlot::pointsShowAtEveryValue_data()
{
    QTest::addColumn<QList<int>>("values");
    // The first of the picture's rows that must show it, counted from the top; -1 for any.
    QTest::addColumn<int>("edgeRow");
    // A request sent by hand: one answer, drawn as a dot.
    QTest::newRow("a lone point") << QList<int> { 512 } << -1;
    QTest::newRow("a line at 0, the bottom rows") << QList<int> { 0, 0, 0 } << -2;
    QTest::newRow("a line at 1023, the top rows") << QList<int> { 1023, 1023, 1023 } << 0;
}

void tst_TracePlot::pointsShowAtEveryValue()
{
    QFETCH(QList<int>, values);
    QFETCH(int, edgeRow);
    m_plot->setSpanMs(10000);
    m_paints->takeRects();
    for (int i = 0; i < values.size(); ++i)
        record(1000 + 1000 * i, 0, values[i]);
    m_plot->advanceTo(5000);
    const QImage picture
        = m_plot->grab(m_plot->plotArea()).toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(channel0Ink(picture, 10000, 5000, 0, 5000) > 0);
    if (edgeRow != -1) {
        // On the picture's first or last two rows, not beyond them.
        const int top = edgeRow < 0 ? picture.height() + edgeRow : edgeRow;
        const QImage rows = picture.copy(0, top, picture.width(), 2);
        QVERIFY(channel0Ink(rows, 10000, 5000, 0, 5000) > 0);
    }
}

QTEST_MAIN(tst_TracePlot)
#include "tst_trace_plot.moc"
