#include "api/DeviceWatcherRecords.h"

#include "platform/JsonFields.h"

constexpr auto deviceWatcherDeliveryFields = json::fields(
    json::field("soundKey", &DeviceWatcherDelivery::soundKey),
    json::field("soundCategory", &DeviceWatcherDelivery::soundCategory),
    json::field("colors", &DeviceWatcherDelivery::colors),
    json::field("volume", &DeviceWatcherDelivery::volume));

Json toJson(const DeviceWatcherDelivery &delivery)
{
    return json::writeFields(delivery, deviceWatcherDeliveryFields);
}

constexpr auto savedDeviceWatcherFields = json::fields(
    json::field("id", &SavedDeviceWatcher::id),
    json::field("updatedAt", &SavedDeviceWatcher::updatedAt));

void fromJson(const Json &j, SavedDeviceWatcher &saved)
{
    json::readFields(j, saved, savedDeviceWatcherFields);
}
