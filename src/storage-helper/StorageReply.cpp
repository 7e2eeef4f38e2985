#include "storage-helper/StorageReply.h"

void fromJson(const Json &j, StorageReply &reply)
{
    json::object(j);
    reply.version = json::required<int>(j, "version");
    reply.status = json::required<std::int32_t>(j, "status");
    reply.value = json::optional<QString>(j, "value");
}

Json toJson(const StorageReply &reply)
{
    Json j = Json::object();
    json::put(j, "version", reply.version);
    json::put(j, "status", reply.status);
    json::put(j, "value", reply.value);
    return j;
}
