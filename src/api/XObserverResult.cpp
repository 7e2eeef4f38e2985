#include "api/XObserverResult.h"

#include <algorithm>

std::optional<XObserverRule> XObserverRule::from(const Monitor::Rule &rule)
{
    if (!rule.active || rule.source.provider != QLatin1String("http"))
        return std::nullopt;
    const auto &http = rule.source.http;
    if (!http || http->reader != QStringLiteral("x_embed"))
        return std::nullopt;
    const QString &mode = rule.trigger.mode;
    const bool everyEvent = mode == QLatin1String("every_event");
    if (!everyEvent && mode != QLatin1String("every_increment") && mode != QLatin1String("threshold_once"))
        return std::nullopt;
    if (!everyEvent && rule.trigger.metric != QStringLiteral("replies"))
        return std::nullopt;
    const std::optional<QString> &target = rule.source.targetId;
    if (!target || target->isEmpty()
        || !std::all_of(target->cbegin(), target->cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return XObserverRule{rule.id, *target, rule.updatedAt, double(std::max<qint64>(http->intervalSeconds, 2))};
}
