#pragma once

#include "platform/Json.h"

#include <QString>
#include <QStringList>
#include <optional>

// How a device watcher's alert sounds and looks, as sent when it is created or replaced. Every field is
// optional; absent ones are left out of the JSON.
struct DeviceWatcherDelivery
{
    std::optional<QString> soundKey;
    std::optional<QString> soundCategory;
    std::optional<QStringList> colors;
    std::optional<double> volume;

    bool operator==(const DeviceWatcherDelivery &) const = default;
};

Json toJson(const DeviceWatcherDelivery &delivery);

// The server's answer to creating or replacing a device watcher: the rule and its update stamp.
struct SavedDeviceWatcher
{
    QString id;
    QString updatedAt;

    bool operator==(const SavedDeviceWatcher &) const = default;
};

void fromJson(const Json &json, SavedDeviceWatcher &saved);
