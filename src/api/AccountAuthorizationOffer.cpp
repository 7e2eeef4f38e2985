#include "api/AccountAuthorizationOffer.h"

#include "api/UrlText.h"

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

void fromJson(const Json &j, AccountAuthorizationOffer::Account &account)
{
    account.id = json::required<QString>(j, "id");
    account.label = json::required<QString>(j, "label");
}

void fromJson(const Json &j, AccountAuthorizationOffer &offer)
{
    offer.provider = json::required<QString>(j, "provider");
    offer.available = json::required<bool>(j, "available");
    offer.intent = json::required<ParsedIntent>(j, "intent");
    offer.connections = json::required<QList<AccountAuthorizationOffer::Account>>(j, "connections");
}
