#pragma once

#include "platform/WindowPixels.h"

class QWidget;

// A widget's own frames put straight into its window (see WindowPixels), only where nothing of the
// window lies over the widget.
class WidgetPixels
{
public:
    // Puts `frame` (the widget's size at its pixel ratio, opaque) over the widget; false where it cannot,
    // and the widget then repaints the usual way.
    bool put(QWidget *widget, const QImage &frame);

private:
    WindowPixels m_pixels;
};
