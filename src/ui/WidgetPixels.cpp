#include "ui/WidgetPixels.h"

#include <QRegion>
#include <QWidget>

bool WidgetPixels::put(QWidget *widget, const QImage &frame)
{
    QWidget *native = widget->nativeParentWidget();
    if (!native || !widget->isVisible() || widget->visibleRegion() != QRegion(widget->rect()))
        return false;
    const QPointF at = QPointF(widget->mapTo(native, QPoint(0, 0))) * widget->devicePixelRatioF();
    return m_pixels.put(native->winId(), at.toPoint(), frame);
}
