#pragma once

#include "api/Alert.h"
#include "platform/Json.h"

#include <QString>
#include <QStringList>
#include <optional>

// This computer's own sound setting for one server watcher: muted here, or another sound here only.
struct SurfacePreference
{
    QString ruleId;
    std::optional<SoundKey> soundKey;
    bool muted = false;
    std::optional<QString> audioAssetId;
    std::optional<QStringList> audioAssetIds;

    bool operator==(const SurfacePreference &) const = default;

    // The assets sent when the preference is saved: the list when it has entries, else the single asset,
    // else none.
    QStringList assetList() const;
};

void fromJson(const Json &json, SurfacePreference &preference);
Json toJson(const SurfacePreference &preference);
