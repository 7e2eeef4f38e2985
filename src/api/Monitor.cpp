#include "api/Monitor.h"

#include "platform/JsonFields.h"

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

constexpr auto httpFields = json::fields(
    json::field("url", &Monitor::Rule::Source::Http::url),
    json::field("valuePath", &Monitor::Rule::Source::Http::valuePath),
    json::field("reader", &Monitor::Rule::Source::Http::reader),
    json::field("wakeOnChange", &Monitor::Rule::Source::Http::wakeOnChange),
    json::field("posts", &Monitor::Rule::Source::Http::posts),
    json::field("publications", &Monitor::Rule::Source::Http::publications),
    json::field("intervalSeconds", &Monitor::Rule::Source::Http::intervalSeconds));

void fromJson(const Json &j, Monitor::Rule::Source::Http &http)
{
    json::readFields(j, http, httpFields);
}

Json toJson(const Monitor::Rule::Source::Http &http)
{
    return json::writeFields(http, httpFields);
}

constexpr auto mcpFields = json::fields(
    json::field("intervalSeconds", &Monitor::Rule::Source::Mcp::intervalSeconds));

void fromJson(const Json &j, Monitor::Rule::Source::Mcp &mcp)
{
    json::readFields(j, mcp, mcpFields);
}

Json toJson(const Monitor::Rule::Source::Mcp &mcp)
{
    return json::writeFields(mcp, mcpFields);
}

constexpr auto semanticFields = json::fields(
    json::field("condition", &Monitor::Rule::Source::Semantic::condition),
    json::field("operation", &Monitor::Rule::Source::Semantic::operation),
    json::field("localMatch", &Monitor::Rule::Source::Semantic::localMatch));

void fromJson(const Json &j, Monitor::Rule::Source::Semantic &semantic)
{
    json::readFields(j, semantic, semanticFields);
}

Json toJson(const Monitor::Rule::Source::Semantic &semantic)
{
    return json::writeFields(semantic, semanticFields);
}

constexpr auto deviceFields = json::fields(
    json::field("runner", &Monitor::Rule::Source::Device::runner),
    json::field("installationId", &Monitor::Rule::Source::Device::installationId),
    // Any JSON value, null included; only a missing key fails.
    json::field("definition", &Monitor::Rule::Source::Device::definition));

void fromJson(const Json &j, Monitor::Rule::Source::Device &device)
{
    json::readFields(j, device, deviceFields);
}

Json toJson(const Monitor::Rule::Source::Device &device)
{
    return json::writeFields(device, deviceFields);
}

constexpr auto sourceFields = json::fields(
    json::field("provider", &Monitor::Rule::Source::provider),
    json::field("label", &Monitor::Rule::Source::label),
    json::field("targetUrl", &Monitor::Rule::Source::targetUrl),
    json::field("targetId", &Monitor::Rule::Source::targetId),
    json::field("http", &Monitor::Rule::Source::http),
    json::field("mcp", &Monitor::Rule::Source::mcp),
    json::field("semantic", &Monitor::Rule::Source::semantic),
    json::field("device", &Monitor::Rule::Source::device));

void fromJson(const Json &j, Monitor::Rule::Source &source)
{
    json::readFields(j, source, sourceFields);
}

Json toJson(const Monitor::Rule::Source &source)
{
    return json::writeFields(source, sourceFields);
}

constexpr auto triggerFields = json::fields(
    json::field("mode", &Monitor::Rule::Trigger::mode),
    json::field("metric", &Monitor::Rule::Trigger::metric),
    json::field("value", &Monitor::Rule::Trigger::value),
    json::field("increment", &Monitor::Rule::Trigger::increment),
    json::field("direction", &Monitor::Rule::Trigger::direction),
    json::field("threshold", &Monitor::Rule::Trigger::threshold),
    json::field("period", &Monitor::Rule::Trigger::period),
    json::field("everySeconds", &Monitor::Rule::Trigger::everySeconds),
    json::field("atTime", &Monitor::Rule::Trigger::atTime),
    json::field("daysOfWeek", &Monitor::Rule::Trigger::daysOfWeek));

void fromJson(const Json &j, Monitor::Rule::Trigger &trigger)
{
    json::readFields(j, trigger, triggerFields);
}

Json toJson(const Monitor::Rule::Trigger &trigger)
{
    return json::writeFields(trigger, triggerFields);
}

constexpr auto deliveryFields = json::fields(
    json::field("soundKey", &Monitor::Rule::Delivery::soundKey),
    json::field("urgency", &Monitor::Rule::Delivery::urgency),
    json::field("showAmount", &Monitor::Rule::Delivery::showAmount),
    json::field("level", &Monitor::Rule::Delivery::level),
    json::field("style", &Monitor::Rule::Delivery::style),
    json::field("colors", &Monitor::Rule::Delivery::colors),
    json::field("durationMs", &Monitor::Rule::Delivery::durationMs),
    json::field("volume", &Monitor::Rule::Delivery::volume),
    json::field("playOn", &Monitor::Rule::Delivery::playOn),
    json::field("audioAssetIds", &Monitor::Rule::Delivery::audioAssetIds),
    json::field("detail", &Monitor::Rule::Delivery::detail),
    json::field("headphones", &Monitor::Rule::Delivery::headphones),
    json::field("phoneStream", &Monitor::Rule::Delivery::phoneStream),
    json::field("alarm", &Monitor::Rule::Delivery::alarm),
    json::field("vibration", &Monitor::Rule::Delivery::vibration),
    json::field("visual", &Monitor::Rule::Delivery::visual));

void fromJson(const Json &j, Monitor::Rule::Delivery &delivery)
{
    json::readFields(j, delivery, deliveryFields);
}

Json toJson(const Monitor::Rule::Delivery &delivery)
{
    return json::writeFields(delivery, deliveryFields);
}

constexpr auto ruleFields = json::fields(
    json::field("id", &Monitor::Rule::id),
    json::field("name", &Monitor::Rule::name),
    json::field("source", &Monitor::Rule::source),
    json::field("trigger", &Monitor::Rule::trigger),
    json::field("delivery", &Monitor::Rule::delivery),
    json::field("active", &Monitor::Rule::active),
    json::field("updatedAt", &Monitor::Rule::updatedAt));

void fromJson(const Json &j, Monitor::Rule &rule)
{
    json::readFields(j, rule, ruleFields);
}

Json toJson(const Monitor::Rule &rule)
{
    return json::writeFields(rule, ruleFields);
}

constexpr auto monitorFields = json::fields(
    json::field("rule", &Monitor::rule),
    json::field("health", &Monitor::health),
    json::field("healthMessage", &Monitor::healthMessage),
    json::field("currentValue", &Monitor::currentValue),
    json::field("nextTargetValue", &Monitor::nextTargetValue),
    json::field("lastAlertAt", &Monitor::lastAlertAt),
    json::field("lastObservationAt", &Monitor::lastObservationAt),
    json::field("lastEvaluatedAt", &Monitor::lastEvaluatedAt),
    json::field("lastValueChangedAt", &Monitor::lastValueChangedAt));

void fromJson(const Json &j, Monitor &monitor)
{
    json::readFields(j, monitor, monitorFields);
}

Json toJson(const Monitor &monitor)
{
    return json::writeFields(monitor, monitorFields);
}
