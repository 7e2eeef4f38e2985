#include "api/SurfaceIdentity.h"

#include "platform/UserDefaults.h"

#include <QUuid>

namespace SurfaceIdentity {

QString current()
{
    const QString key = QStringLiteral("hkw.surfaceId");
    UserDefaults &defaults = UserDefaults::standard();
    if (const auto stored = defaults.string(key))
        return *stored;
    const QString made = QStringLiteral("mac-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    defaults.setValue(key, made);
    return made;
}

} // namespace SurfaceIdentity
