#include "api/PhoneWatchOffer.h"

#include "api/JsonValue.h"
#include "platform/JsonFields.h"

namespace {

constexpr auto phoneWatchOfferFields = json::fields(
    json::field("label", &PhoneWatchOffer::label),
    json::field("soundKey", &PhoneWatchOffer::soundKey),
    json::field("color", &PhoneWatchOffer::color));

} // namespace

bool PhoneWatchOffer::operator==(const PhoneWatchOffer &other) const
{
    return label == other.label && soundKey == other.soundKey && color == other.color
        && sameJsonValue(definition, other.definition);
}

void fromJson(const Json &j, PhoneWatchOffer &offer)
{
    const QString kind = json::required<QString>(j, "kind");
    // The offer's own keys are checked before its kind.
    json::readFields(j, offer, phoneWatchOfferFields);
    if (kind != QLatin1String("phone_notification"))
        throw DecodeError({}, "Not a phone watcher");
    offer.definition = j;
    offer.definition.erase("kind");
}
