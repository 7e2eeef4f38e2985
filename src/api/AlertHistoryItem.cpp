#include "api/AlertHistoryItem.h"

#include "platform/JsonFields.h"

constexpr auto alertHistoryItemFields = json::fields(
    json::field("id", &AlertHistoryItem::id),
    json::field("ruleId", &AlertHistoryItem::ruleId),
    json::field("title", &AlertHistoryItem::title),
    json::field("body", &AlertHistoryItem::body),
    json::field("firedAt", &AlertHistoryItem::firedAt));

void fromJson(const Json &j, AlertHistoryItem &item)
{
    json::readFields(j, item, alertHistoryItemFields);
}

Json toJson(const AlertHistoryItem &item)
{
    return json::writeFields(item, alertHistoryItemFields);
}
