#include "alerts/OutputRoute.h"

#include "platform/UserDefaults.h"

#include <cmath>

namespace OutputRoute {

bool headphones()
{
    return headphones(OutputRouteProbe::system().defaultSink());
}

bool headphones(const std::optional<AudioSinkInfo> &sink)
{
    if (!sink)
        return false;
    if (sink->bus.compare(QLatin1String("bluetooth"), Qt::CaseInsensitive) == 0
        || sink->name.startsWith(QLatin1String("bluez_")))
        return true;
    if (sink->activePortKind == AudioSinkInfo::PortKind::headphones
        || sink->activePortKind == AudioSinkInfo::PortKind::headset)
        return true;
    const QString name = sink->description.toLower();
    for (const char *word : {"headphone", "headset", "airpods", "earbuds", "fone"}) {
        if (name.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

} // namespace OutputRoute

namespace AlertLoudness {

double level(const QString &key)
{
    UserDefaults &defaults = UserDefaults::standard();
    if (!defaults.contains(key))
        return 1;
    const double value = defaults.number(key).value_or(0);
    if (std::isnan(value) || value < 0)
        return 0;
    return std::min(value, 1.0);
}

} // namespace AlertLoudness
