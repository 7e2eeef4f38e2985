#include "api/AlertHistoryItem.h"

void fromJson(const Json &j, AlertHistoryItem &item)
{
    json::object(j);
    item.id = json::required<QString>(j, "id");
    item.ruleId = json::required<QString>(j, "ruleId");
    item.title = json::required<QString>(j, "title");
    item.body = json::required<QString>(j, "body");
    item.firedAt = json::required<QDateTime>(j, "firedAt");
}

Json toJson(const AlertHistoryItem &item)
{
    Json j = Json::object();
    json::put(j, "id", item.id);
    json::put(j, "ruleId", item.ruleId);
    json::put(j, "title", item.title);
    json::put(j, "body", item.body);
    json::put(j, "firedAt", item.firedAt);
    return j;
}
