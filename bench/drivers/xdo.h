#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

#include <sys/types.h>

// A user's hand on the X display, through xdotool: pointer moves and clicks, keys, and what the
// X server knows of windows (their place, size and title). None of it wakes a client except
// the input it receives.
namespace Xdo {

bool run(const QStringList &args);
QString output(const QStringList &args);

// A click at a point of a window (window coordinates) or of the screen; waits pauseMs after.
void click(unsigned long window, QPoint at, int button = 1, int pauseMs = 300);
void clickScreen(QPoint at, int button = 1, int pauseMs = 300);
// Keys to the window with the input focus, as xdotool names them ("ctrl+a"), and text typed.
void key(const QString &keys, int pauseMs = 100);
void type(const QString &text, int pauseMs = 300);
// Gives the window the input focus, as a window manager would on mapping it.
void focus(unsigned long window);
// Moves the pointer to the screen's lower right corner, off every window the benchmarks open.
void pointerAway();

QSize screenSize();
// A window's place on the screen and its size; null when unknown.
QRect geometry(unsigned long window);
// The visible windows of a process (those that name it in _NET_WM_PID), optionally only those
// titled exactly so.
std::vector<unsigned long> windowsOf(pid_t pid, const QString &title = {});
bool resize(unsigned long window, QSize size);
bool move(unsigned long window, QPoint to);

} // namespace Xdo
