#include "api/CreatedListener.h"

void fromJson(const Json &j, CreatedListener &listener)
{
    listener.id = json::required<QString>(j, "id");
    listener.name = json::required<QString>(j, "name");
    listener.source = json::required<Monitor::Rule::Source>(j, "source");
    listener.trigger = json::required<Monitor::Rule::Trigger>(j, "trigger");
    listener.delivery = json::required<Monitor::Rule::Delivery>(j, "delivery");
    listener.active = json::required<bool>(j, "active");
    listener.updatedAt = json::required<QString>(j, "updatedAt");
    listener.hookUrl = json::optional<QString>(j, "hookUrl");
}
