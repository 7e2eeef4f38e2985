#include "api/Monitor.h"


bool Monitor::Rule::Source::Device::operator==(const Device &other) const
{
    return runner == other.runner && installationId == other.installationId
        && sameJsonValue(definition, other.definition);
}

MonitoringCadence Monitor::cadence() const
{
    const auto &trigger = rule.trigger;
    const auto &source = rule.source;
    if (trigger.mode == QLatin1String("schedule"))
        return MonitoringCadence::schedule(trigger.everySeconds, trigger.atTime, trigger.daysOfWeek.value_or(QList<qint64>()));
    if (source.provider == QLatin1String("http")) {
        if (!source.http)
            return MonitoringCadence::polling(std::nullopt);
        if (source.http->wakeOnChange.value_or(false))
            return MonitoringCadence::notified(source.http->intervalSeconds);
        return MonitoringCadence::polling(source.http->intervalSeconds);
    }
    if (source.provider == QLatin1String("mcp"))
        return MonitoringCadence::polling(source.mcp ? std::optional<qint64>(source.mcp->intervalSeconds) : std::nullopt);
    if (source.provider == QLatin1String("youtube"))
        return MonitoringCadence::polling(std::nullopt);
    if (source.provider == QLatin1String("stripe") || source.provider == QLatin1String("site")
        || source.provider == QLatin1String("inbound") || source.provider == QLatin1String("device"))
        return MonitoringCadence::of(MonitoringCadence::Kind::events);
    return MonitoringCadence::of(MonitoringCadence::Kind::unknown);
}

void fromJson(const Json &j, Monitor::Rule::Source::Http &http)
{
    json::object(j);
    http.url = json::required<QString>(j, "url");
    http.valuePath = json::optional<QString>(j, "valuePath");
    http.reader = json::optional<QString>(j, "reader");
    http.wakeOnChange = json::optional<bool>(j, "wakeOnChange");
    http.posts = json::optional<QString>(j, "posts");
    http.publications = json::optional<QStringList>(j, "publications");
    http.intervalSeconds = json::required<qint64>(j, "intervalSeconds");
}

Json toJson(const Monitor::Rule::Source::Http &http)
{
    Json j = Json::object();
    json::put(j, "url", http.url);
    json::put(j, "valuePath", http.valuePath);
    json::put(j, "reader", http.reader);
    json::put(j, "wakeOnChange", http.wakeOnChange);
    json::put(j, "posts", http.posts);
    json::put(j, "publications", http.publications);
    json::put(j, "intervalSeconds", http.intervalSeconds);
    return j;
}

void fromJson(const Json &j, Monitor::Rule::Source::Mcp &mcp)
{
    json::object(j);
    mcp.intervalSeconds = json::required<qint64>(j, "intervalSeconds");
}

Json toJson(const Monitor::Rule::Source::Mcp &mcp)
{
    Json j = Json::object();
    json::put(j, "intervalSeconds", mcp.intervalSeconds);
    return j;
}

void fromJson(const Json &j, Monitor::Rule::Source::Semantic &semantic)
{
    json::object(j);
    semantic.condition = json::required<QString>(j, "condition");
    semantic.operation = json::optional<QString>(j, "operation");
    semantic.localMatch = json::optional<LocalMatch>(j, "localMatch");
}

Json toJson(const Monitor::Rule::Source::Semantic &semantic)
{
    Json j = Json::object();
    json::put(j, "condition", semantic.condition);
    json::put(j, "operation", semantic.operation);
    json::put(j, "localMatch", semantic.localMatch);
    return j;
}

void fromJson(const Json &j, Monitor::Rule::Source::Device &device)
{
    json::object(j);
    device.runner = json::required<QString>(j, "runner");
    device.installationId = json::optional<QString>(j, "installationId");
    // Any JSON value, null included; only a missing key fails.
    device.definition = json::required<Json>(j, "definition");
}

Json toJson(const Monitor::Rule::Source::Device &device)
{
    Json j = Json::object();
    json::put(j, "runner", device.runner);
    json::put(j, "installationId", device.installationId);
    j["definition"] = device.definition;
    return j;
}

void fromJson(const Json &j, Monitor::Rule::Source &source)
{
    json::object(j);
    source.provider = json::required<QString>(j, "provider");
    source.label = json::optional<QString>(j, "label");
    source.targetUrl = json::optional<QString>(j, "targetUrl");
    source.targetId = json::optional<QString>(j, "targetId");
    source.http = json::optional<Monitor::Rule::Source::Http>(j, "http");
    source.mcp = json::optional<Monitor::Rule::Source::Mcp>(j, "mcp");
    source.semantic = json::optional<Monitor::Rule::Source::Semantic>(j, "semantic");
    source.device = json::optional<Monitor::Rule::Source::Device>(j, "device");
}

Json toJson(const Monitor::Rule::Source &source)
{
    Json j = Json::object();
    json::put(j, "provider", source.provider);
    json::put(j, "label", source.label);
    json::put(j, "targetUrl", source.targetUrl);
    json::put(j, "targetId", source.targetId);
    json::put(j, "http", source.http);
    json::put(j, "mcp", source.mcp);
    json::put(j, "semantic", source.semantic);
    json::put(j, "device", source.device);
    return j;
}

void fromJson(const Json &j, Monitor::Rule::Trigger &trigger)
{
    json::object(j);
    trigger.mode = json::required<QString>(j, "mode");
    trigger.metric = json::optional<QString>(j, "metric");
    trigger.value = json::optional<double>(j, "value");
    trigger.increment = json::optional<qint64>(j, "increment");
    trigger.direction = json::optional<QString>(j, "direction");
    trigger.threshold = json::optional<double>(j, "threshold");
    trigger.period = json::optional<QString>(j, "period");
    trigger.everySeconds = json::optional<qint64>(j, "everySeconds");
    trigger.atTime = json::optional<QString>(j, "atTime");
    trigger.daysOfWeek = json::optional<QList<qint64>>(j, "daysOfWeek");
}

Json toJson(const Monitor::Rule::Trigger &trigger)
{
    Json j = Json::object();
    json::put(j, "mode", trigger.mode);
    json::put(j, "metric", trigger.metric);
    json::put(j, "value", trigger.value);
    json::put(j, "increment", trigger.increment);
    json::put(j, "direction", trigger.direction);
    json::put(j, "threshold", trigger.threshold);
    json::put(j, "period", trigger.period);
    json::put(j, "everySeconds", trigger.everySeconds);
    json::put(j, "atTime", trigger.atTime);
    json::put(j, "daysOfWeek", trigger.daysOfWeek);
    return j;
}

void fromJson(const Json &j, Monitor::Rule::Delivery &delivery)
{
    json::object(j);
    delivery.soundKey = json::required<SoundKey>(j, "soundKey");
    delivery.urgency = json::required<Urgency>(j, "urgency");
    delivery.showAmount = json::optional<bool>(j, "showAmount");
    delivery.level = json::optional<Level>(j, "level");
    delivery.style = json::optional<Style>(j, "style");
    delivery.colors = json::optional<QStringList>(j, "colors");
    delivery.durationMs = json::optional<qint64>(j, "durationMs");
    delivery.volume = json::optional<double>(j, "volume");
    delivery.playOn = json::optional<OpenEnum<PlayOn>>(j, "playOn");
    delivery.audioAssetIds = json::optional<QStringList>(j, "audioAssetIds");
    delivery.detail = json::optional<OpenEnum<AlertDetail>>(j, "detail");
    delivery.headphones = json::optional<OpenEnum<HeadphoneCondition>>(j, "headphones");
    delivery.phoneStream = json::optional<QString>(j, "phoneStream");
    delivery.alarm = json::optional<bool>(j, "alarm");
    delivery.vibration = json::optional<QString>(j, "vibration");
    delivery.visual = json::optional<bool>(j, "visual");
}

Json toJson(const Monitor::Rule::Delivery &delivery)
{
    Json j = Json::object();
    json::put(j, "soundKey", delivery.soundKey);
    json::put(j, "urgency", delivery.urgency);
    json::put(j, "showAmount", delivery.showAmount);
    json::put(j, "level", delivery.level);
    json::put(j, "style", delivery.style);
    json::put(j, "colors", delivery.colors);
    json::put(j, "durationMs", delivery.durationMs);
    json::put(j, "volume", delivery.volume);
    json::put(j, "playOn", delivery.playOn);
    json::put(j, "audioAssetIds", delivery.audioAssetIds);
    json::put(j, "detail", delivery.detail);
    json::put(j, "headphones", delivery.headphones);
    json::put(j, "phoneStream", delivery.phoneStream);
    json::put(j, "alarm", delivery.alarm);
    json::put(j, "vibration", delivery.vibration);
    json::put(j, "visual", delivery.visual);
    return j;
}

void fromJson(const Json &j, Monitor::Rule &rule)
{
    json::object(j);
    rule.id = json::required<QString>(j, "id");
    rule.name = json::required<QString>(j, "name");
    rule.source = json::required<Monitor::Rule::Source>(j, "source");
    rule.trigger = json::required<Monitor::Rule::Trigger>(j, "trigger");
    rule.delivery = json::required<Monitor::Rule::Delivery>(j, "delivery");
    rule.active = json::required<bool>(j, "active");
    rule.updatedAt = json::required<QString>(j, "updatedAt");
}

Json toJson(const Monitor::Rule &rule)
{
    Json j = Json::object();
    json::put(j, "id", rule.id);
    json::put(j, "name", rule.name);
    json::put(j, "source", rule.source);
    json::put(j, "trigger", rule.trigger);
    json::put(j, "delivery", rule.delivery);
    json::put(j, "active", rule.active);
    json::put(j, "updatedAt", rule.updatedAt);
    return j;
}

void fromJson(const Json &j, Monitor &monitor)
{
    json::object(j);
    monitor.rule = json::required<Monitor::Rule>(j, "rule");
    monitor.health = json::required<QString>(j, "health");
    monitor.healthMessage = json::optional<QString>(j, "healthMessage");
    monitor.currentValue = json::optional<double>(j, "currentValue");
    monitor.nextTargetValue = json::optional<double>(j, "nextTargetValue");
    monitor.lastAlertAt = json::optional<QDateTime>(j, "lastAlertAt");
    monitor.lastObservationAt = json::optional<QDateTime>(j, "lastObservationAt");
    monitor.lastEvaluatedAt = json::optional<QDateTime>(j, "lastEvaluatedAt");
    monitor.lastValueChangedAt = json::optional<QDateTime>(j, "lastValueChangedAt");
}

Json toJson(const Monitor &monitor)
{
    Json j = Json::object();
    json::put(j, "rule", monitor.rule);
    json::put(j, "health", monitor.health);
    json::put(j, "healthMessage", monitor.healthMessage);
    json::put(j, "currentValue", monitor.currentValue);
    json::put(j, "nextTargetValue", monitor.nextTargetValue);
    json::put(j, "lastAlertAt", monitor.lastAlertAt);
    json::put(j, "lastObservationAt", monitor.lastObservationAt);
    json::put(j, "lastEvaluatedAt", monitor.lastEvaluatedAt);
    json::put(j, "lastValueChangedAt", monitor.lastValueChangedAt);
    return j;
}
