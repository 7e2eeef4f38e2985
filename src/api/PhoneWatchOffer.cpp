#include "api/PhoneWatchOffer.h"

#include "api/JsonValue.h"
#include "platform/JsonFields.h"

namespace {

struct OfferKind
{
    QString kind;
};

constexpr auto kindFields = json::fields(json::field("kind", &OfferKind::kind));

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
    OfferKind kind;
    json::readFields(j, kind, kindFields);
    // The offer's own keys are checked before its kind.
    json::readFields(j, offer, phoneWatchOfferFields);
    if (kind.kind != QLatin1String("phone_notification"))
        throw DecodeError({}, "Not a phone watcher");
    offer.definition = j;
    offer.definition.erase("kind");
}
