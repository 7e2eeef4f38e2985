#pragma once

#include <QImage>
#include <QRect>

// One still image of a part of the X display (X11, or XWayland under a Wayland session), through
// MIT-SHM when the server offers it and plain GetImage otherwise. Blocking; safe from any thread.
namespace ScreenCapture {

enum class Status {
    captured,
    unavailable, // nothing on this display can be captured: no X server, or a Wayland window
    failed,      // the region is not on the display, or the server refused the grab
};

struct Shot
{
    Status status = Status::failed;
    QImage image; // only when captured; never larger than 2048 pixels on its longer side
};

// A screenshot of `region` in root-window pixels. Under a Wayland session only regions inside an X
// window can be read: the rest of the screen is not the X server's to give.
Shot grab(const QRect &region);

} // namespace ScreenCapture
