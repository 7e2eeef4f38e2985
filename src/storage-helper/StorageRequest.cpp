#include "storage-helper/StorageRequest.h"

void fromJson(const Json &j, StorageRequest &request)
{
    json::object(j);
    request.version = json::required<int>(j, "version");
    request.operation = json::required<QString>(j, "operation");
    request.value = json::optional<QString>(j, "value");
    request.allowInteraction = json::required<bool>(j, "allowInteraction");
}

Json toJson(const StorageRequest &request)
{
    Json j = Json::object();
    json::put(j, "version", request.version);
    json::put(j, "operation", request.operation);
    json::put(j, "value", request.value);
    json::put(j, "allowInteraction", request.allowInteraction);
    return j;
}
