#include "api/CreatedListener.h"

#include "platform/JsonFields.h"

constexpr auto createdListenerFields = json::fields(
    json::field("id", &CreatedListener::id),
    json::field("name", &CreatedListener::name),
    json::field("source", &CreatedListener::source),
    json::field("trigger", &CreatedListener::trigger),
    json::field("delivery", &CreatedListener::delivery),
    json::field("active", &CreatedListener::active),
    json::field("updatedAt", &CreatedListener::updatedAt),
    json::field("hookUrl", &CreatedListener::hookUrl));

void fromJson(const Json &j, CreatedListener &listener)
{
    json::readFields(j, listener, createdListenerFields);
}
