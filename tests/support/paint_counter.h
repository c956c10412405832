#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPaintEvent>
#include <QRect>
#include <QWidget>

#include <utility>

// The paints a widget receives, with the rectangle each asked for.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    qsizetype paints() const { return m_rects.size(); }
    // The rectangles painted since the last take, the events already posted handled first.
    QList<QRect> takeRects()
    {
        QCoreApplication::processEvents();
        return std::exchange(m_rects, {});
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_rects.append(static_cast<QPaintEvent *>(event)->rect());
        return false;
    }

private:
    QList<QRect> m_rects;
};
