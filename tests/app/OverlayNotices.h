#pragma once

#include "alerts/OverlayController.h"
#include "app/AppModel.h"

// The alerts the model's overlay shows or holds, in order; the overlay is cleared of them.
inline QList<Alert> takeNotices(AppModel &model)
{
    QList<Alert> shown;
    const auto &queue = model.overlay().presentations();
    if (queue.current)
        shown.append(*queue.current);
    shown.append(queue.pending);
    model.overlay().clear();
    return shown;
}
