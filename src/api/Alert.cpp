#include "api/Alert.h"

#include "platform/Text.h"

Level levelFor(Urgency urgency)
{
    switch (urgency) {
    case Urgency::low:
        return Level::info;
    case Urgency::normal:
        return Level::done;
    case Urgency::high:
        return Level::warn;
    case Urgency::critical:
        return Level::critical;
    }
    return Level::done;
}

QStringList Alert::parts(const QString &text)
{
    QStringList out;
    for (const QString &part : text.split(QStringLiteral(" · "))) {
        const QString trimmed = Text::trimmedKeepingNewlines(part);
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    return out;
}

bool Alert::isAcceptableId(const QString &id)
{
    return id.size() <= maxIdLength && Text::isPrintable(id);
}

void fromJson(const Json &j, Alert &a)
{
    json::object(j);
    a = Alert{};
    a.id = json::required<QString>(j, "eventId");
    if (!Alert::isAcceptableId(a.id))
        throw DecodeError("eventId", "not a printable identifier of at most 256 characters");
    a.ruleId = json::optional<QString>(j, "ruleId");
    a.title = Text::bounded(json::required<QString>(j, "title"), Alert::maxTextLength);
    a.body = Text::bounded(json::required<QString>(j, "body"), Alert::maxTextLength);
    a.soundKey = json::required<SoundKey>(j, "soundKey");
    a.audioAssetId = json::optional<QString>(j, "audioAssetId");
    a.urgency = json::required<Urgency>(j, "urgency");
    a.level = json::optional<Level>(j, "level");
    a.style = json::optional<Style>(j, "style");
    a.colors = json::optional<QStringList>(j, "colors");
    a.durationMs = json::optional<qint64>(j, "durationMs");
    a.intensity = json::optional<double>(j, "intensity");
    a.speed = json::optional<double>(j, "speed");
    a.firedAt = json::optional<QDateTime>(j, "firedAt");
}

Json toJson(const Alert &a)
{
    Json j = Json::object();
    json::put(j, "eventId", a.id);
    json::put(j, "ruleId", a.ruleId);
    json::put(j, "title", a.title);
    json::put(j, "body", a.body);
    json::put(j, "soundKey", a.soundKey);
    json::put(j, "audioAssetId", a.audioAssetId);
    json::put(j, "urgency", a.urgency);
    json::put(j, "level", a.level);
    json::put(j, "style", a.style);
    json::put(j, "colors", a.colors);
    json::put(j, "durationMs", a.durationMs);
    json::put(j, "intensity", a.intensity);
    json::put(j, "speed", a.speed);
    json::put(j, "firedAt", a.firedAt);
    return j;
}
