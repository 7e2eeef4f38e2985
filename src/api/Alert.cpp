#include "api/Alert.h"

#include "platform/JsonFields.h"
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

namespace {

// The event's identifier, refused when it could not be shown or kept.
struct AlertId
{
    static QString decode(const Json &v)
    {
        QString id = json::decode<QString>(v);
        if (!Alert::isAcceptableId(id))
            throw DecodeError({}, "not a printable identifier of at most 256 characters");
        return id;
    }
    static Json encode(const QString &id) { return json::encode(id); }
};

// A text cut to the length an alert shows.
struct BoundedText
{
    static QString decode(const Json &v) { return Text::bounded(json::decode<QString>(v), Alert::maxTextLength); }
    static Json encode(const QString &text) { return json::encode(text); }
};

constexpr auto alertFields = json::fields(
    json::field<AlertId>("eventId", &Alert::id),
    json::field("ruleId", &Alert::ruleId),
    json::field<BoundedText>("title", &Alert::title),
    json::field<BoundedText>("body", &Alert::body),
    json::field("soundKey", &Alert::soundKey),
    json::field("audioAssetId", &Alert::audioAssetId),
    json::field("urgency", &Alert::urgency),
    json::field("level", &Alert::level),
    json::field("style", &Alert::style),
    json::field("colors", &Alert::colors),
    json::field("durationMs", &Alert::durationMs),
    json::field("intensity", &Alert::intensity),
    json::field("speed", &Alert::speed),
    json::field("firedAt", &Alert::firedAt));

} // namespace

void fromJson(const Json &j, Alert &a)
{
    json::object(j);
    a = Alert{};
    json::readFields(j, a, alertFields);
}

Json toJson(const Alert &a)
{
    return json::writeFields(a, alertFields);
}
