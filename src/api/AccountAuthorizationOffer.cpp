#include "api/AccountAuthorizationOffer.h"

#include "api/UrlText.h"
#include "platform/JsonFields.h"

std::optional<ParsedIntent> AccountAuthorizationOffer::connectedIntent(const QString &connectionId) const
{
    if (!isUuidText(connectionId))
        return std::nullopt;
    const auto known = fromRaw<AccountAuthorizationProvider>(provider);
    if (!known || !intent.raw.is_object())
        return std::nullopt;
    const auto source = intent.raw.find("source");
    if (source == intent.raw.end() || !source->is_object())
        return std::nullopt;
    const auto type = source->find("type");
    if (type == source->end() || !type->is_string()
        || QString::fromStdString(type->get<std::string>()) != AccountAuthorization::sourceType(*known))
        return std::nullopt;

    ParsedIntent bound = intent;
    bound.raw["source"]["connectionId"] = connectionId.toStdString();
    return bound;
}

constexpr auto accountFields = json::fields(
    json::field("id", &AccountAuthorizationOffer::Account::id),
    json::field("label", &AccountAuthorizationOffer::Account::label));

void fromJson(const Json &j, AccountAuthorizationOffer::Account &account)
{
    json::readFields(j, account, accountFields);
}

constexpr auto accountAuthorizationOfferFields = json::fields(
    json::field("provider", &AccountAuthorizationOffer::provider),
    json::field("available", &AccountAuthorizationOffer::available),
    json::field("intent", &AccountAuthorizationOffer::intent),
    json::field("connections", &AccountAuthorizationOffer::connections));

void fromJson(const Json &j, AccountAuthorizationOffer &offer)
{
    json::readFields(j, offer, accountAuthorizationOfferFields);
}
