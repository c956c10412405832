#pragma once

#include <QWidget>

// The bar between the send side and the receive side of a pane area. It lays out its parent:
// the send side at the left with its own width, the bar right of it, the receive side taking
// the rest. Dragging shows a hatched line at the new place; the sides change on release.
class PaneSplitter : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int sendWidth READ sendWidth WRITE setSendWidth)
public:
    static constexpr int BarWidth = 15;
    // Neither side can be dragged narrower; a send side released at this width collapses.
    static constexpr int MinPaneWidth = 30;

    // The sides and the bar become children of paneArea, which must not be null.
    PaneSplitter(QWidget *sendSide, QWidget *receiveSide, QWidget *paneArea);

    int sendWidth() const { return m_sendWidth; }
    // Sets the send side's width as given (0 collapses it) and lays the pane area out again.
    void setSendWidth(int width);

    // Where the line stands for a send side of proposed width in an area this wide: no
    // narrower than MinPaneWidth and leaving MinPaneWidth to the receive side.
    static int dragLimit(int proposed, int areaWidth);
    // The send side's width after a release with the line at this width.
    static int releasedWidth(int lineWidth) { return lineWidth <= MinPaneWidth ? 0 : lineWidth; }

    // While a drag runs: the hatched line that shows the new place, else null.
    QWidget *dragLine() const { return m_dragging ? m_line : nullptr; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void layOut();
    int lineWidthAt(const QPointF &pos) const;

    QWidget *m_sendSide = nullptr;
    QWidget *m_receiveSide = nullptr;
    QWidget *m_line = nullptr;
    int m_sendWidth = 0;
    int m_pressX = 0;
    bool m_dragging = false;
};
