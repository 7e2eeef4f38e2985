#pragma once

#include <QImage>
#include <QPoint>

#include <cstdint>

// Puts finished pixels straight into a rectangle of a native X window, past the toolkit's backing store.
// For a small animation this replaces a repaint, a flush and a round trip to the X server by one request.
// The toolkit keeps its own copy of the window, so the widget drawn this way must still paint the same
// frame when the toolkit asks it to.
class WindowPixels
{
public:
    WindowPixels() = default;
    ~WindowPixels();
    WindowPixels(const WindowPixels &) = delete;
    WindowPixels &operator=(const WindowPixels &) = delete;

    // Puts `image` (opaque, 32 bits per pixel) with its top-left corner at `at` (device pixels) of
    // `window`. False where it cannot be done (not on X11, a pixel layout it does not know, too large
    // for one request); the caller then repaints the usual way.
    bool put(quintptr window, QPoint at, const QImage &image);

private:
    void release();

    quintptr m_window = 0;
    uint32_t m_gc = 0;
    uint8_t m_depth = 0;
    bool m_usable = false;
};
