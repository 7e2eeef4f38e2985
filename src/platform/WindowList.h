#pragma once

#include <QList>
#include <QString>
#include <QRect>

#include <optional>

// The top-level windows of the X display (X11, or XWayland for programs run through it). Safe to use
// from any thread; every call makes a few round trips to the display.
namespace WindowList {

struct Window
{
    quint32 id = 0;
    qint64 pid = 0;  // from _NET_WM_PID; 0 when the window does not say
    QRect bounds;
};

// The viewable top-level windows, bottom to top: the window manager's client list in stacking order
// when there is one, else the root window's mapped children; bounds on the root.
QList<Window> visibleWindows();

// The active window (_NET_ACTIVE_WINDOW, else the top-level window holding the input focus).
std::optional<Window> activeWindow();

// The process of the active window (_NET_ACTIVE_WINDOW, else the window holding the input focus).
std::optional<qint64> activeProcess();

// A window's title (_NET_WM_NAME, else WM_NAME); empty when it has none or is gone.
QString title(quint32 window);

} // namespace WindowList
