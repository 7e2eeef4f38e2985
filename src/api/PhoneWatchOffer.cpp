#include "api/PhoneWatchOffer.h"

#include "api/JsonValue.h"

bool PhoneWatchOffer::operator==(const PhoneWatchOffer &other) const
{
    return label == other.label && soundKey == other.soundKey && color == other.color
        && sameJsonValue(definition, other.definition);
}

void fromJson(const Json &j, PhoneWatchOffer &offer)
{
    const QString kind = json::required<QString>(j, "kind");
    offer.label = json::required<QString>(j, "label");
    offer.soundKey = json::optional<QString>(j, "soundKey");
    offer.color = json::required<QString>(j, "color");
    if (kind != QLatin1String("phone_notification"))
        throw DecodeError({}, "Not a phone watcher");
    offer.definition = j;
    offer.definition.erase("kind");
}
