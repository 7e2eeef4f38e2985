#include "api/DeviceWatcherRecords.h"

Json toJson(const DeviceWatcherDelivery &delivery)
{
    Json j = Json::object();
    json::put(j, "soundKey", delivery.soundKey);
    json::put(j, "soundCategory", delivery.soundCategory);
    json::put(j, "colors", delivery.colors);
    json::put(j, "volume", delivery.volume);
    return j;
}

void fromJson(const Json &j, SavedDeviceWatcher &saved)
{
    saved.id = json::required<QString>(j, "id");
    saved.updatedAt = json::required<QString>(j, "updatedAt");
}
