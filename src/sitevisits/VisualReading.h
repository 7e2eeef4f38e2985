#pragma once

#include "readers/OpenPage.h"

#include <QSet>
#include <QString>

// One image reading of a page as the engine receives it: unavailable (with a status text for the user),
// content (the kinds found explicit on screen and only off screen; both empty is a clean reading), or busy
// (the image observer is pacing its reads).
struct VisualReading
{
    enum class Kind { unavailable, content, busy };
    Kind kind = Kind::unavailable;
    QString status;
    QSet<VisualKind> visible;
    QSet<VisualKind> offscreen;
};
