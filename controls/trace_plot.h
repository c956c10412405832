#pragma once

#include "link/protocol.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class AdcHistory;
class QPainter;

// The picture of the ADC history: a trace per channel over the last span of time, the value
// scale 0..1023 on the left, the same in volts of the reference voltage on the right, the
// time before now below and a legend above. The traces are drawn into an image of the plot
// area in device pixels. When time has moved on by a pixel, the image scrolls by that much
// and only the points recorded meanwhile are drawn, each once; while less than a pixel of
// time has passed nothing is drawn or repainted.
class TracePlot : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int spanMs READ spanMs WRITE setSpanMs)
    Q_PROPERTY(double referenceVolts READ referenceVolts WRITE setReferenceVolts)
public:
    // Draws from history, which must outlive the control.
    explicit TracePlot(const AdcHistory *history, QWidget *parent = nullptr);

    int spanMs() const { return m_spanMs; }
    void setSpanMs(int ms);
    double referenceVolts() const { return m_referenceVolts; }
    void setReferenceVolts(double volts);

    // Shows the history up to nowMs, which never goes back: the picture moves on by the
    // pixels of time passed and takes in the points recorded before the newest full pixel.
    void advanceTo(qint64 nowMs);
    // The time the picture was last advanced to.
    qint64 shownMs() const { return m_nowMs; }
    // When advanceTo() would next change the picture; nothing while it stays as it is until
    // a point is recorded, because every point is drawn and the picture is blank.
    std::optional<qint64> nextChangeMs() const;
    // How many points of a channel have been drawn since the picture was last drawn anew.
    int drawnPoints(int channel) const { return m_drawn[channel]; }
    // The traces' area, in the control's coordinates.
    QRect plotArea() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The last point drawn of a channel's trace, where the next one joins it.
    struct Pen
    {
        qint64 ms;
        int value;
    };

    // Places the legend, the scales and the plot area for the size, font and pixel ratio.
    void updateLayout();
    bool layoutCurrent() const;
    // The column of the image's device pixels that a time falls into, counted from the start
    // of the record; the picture ends with the column before that of its time.
    qint64 column(qint64 ms) const;
    double xOf(qint64 ms, qint64 endColumn) const;
    double yOf(int value) const;
    // Draws the whole picture afresh.
    void redraw();
    // Moves the image left by columns; the columns it leaves at the right are cleared next.
    void scrollBy(int columns);
    void clearColumns(QPainter &painter, int from, int to);
    // Draws the entries from index on that lie before endColumn, joined to the pens.
    void drawEntries(QPainter &painter, qsizetype index, qint64 endColumn);
    bool showsInk(qint64 endColumn) const;
    void paintFrame(QPainter &painter);
    void paintLegend(QPainter &painter);
    void paintScales(QPainter &painter);

    const AdcHistory *m_history;
    int m_spanMs = 60000;
    double m_referenceVolts = 5.0;
    qint64 m_nowMs = 0;

    // The layout, in logical pixels, and the plot area in device pixels.
    qreal m_ratio = 0;
    QSize m_layoutSize;
    QRect m_legend;
    QRect m_area;
    QRect m_deviceArea;
    int m_legendColumns = Quorlin::AdcChannelCount;
    std::vector<int> m_gridRows;

    QImage m_image;
    // The picture must be drawn anew before it is shown.
    bool m_stale = true;
    // The serial of the first entry not yet drawn.
    qint64 m_nextSerial = 0;
    std::array<std::optional<Pen>, Quorlin::AdcChannelCount> m_pens {};
    std::array<int, Quorlin::AdcChannelCount> m_drawn {};
    // The time of the newest point drawn.
    std::optional<qint64> m_inkMs;
};
