#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Keeping the window on its screen: at its design place where that fits, moved just enough
// where it does not (a small screen, a large scale factor), its size always kept.
namespace ScreenFit {

// Where a frame of the given size that wants to stand at wanted goes in area: at wanted
// when it fits; else moved just as far as needed to fit; and in a direction in which it is
// larger than the area, at the area's left or top edge.
QPoint fittedPosition(QSize frame, QPoint wanted, const QRect &area);

// Places the window's frame at wanted, fitted into its screen's available area when it is
// first shown, and once more when the window system has put its frame around it (whose size
// is only known then).
void keepOnScreen(QWidget *window, QPoint wanted);

} // namespace ScreenFit
