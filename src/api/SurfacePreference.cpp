#include "api/SurfacePreference.h"

QStringList SurfacePreference::assetList() const
{
    if (audioAssetIds && !audioAssetIds->isEmpty())
        return *audioAssetIds;
    if (audioAssetId)
        return {*audioAssetId};
    return {};
}

void fromJson(const Json &j, SurfacePreference &preference)
{
    preference.ruleId = json::required<QString>(j, "ruleId");
    preference.soundKey = json::optional<SoundKey>(j, "soundKey");
    preference.muted = json::required<bool>(j, "muted");
    preference.audioAssetId = json::optional<QString>(j, "audioAssetId");
    preference.audioAssetIds = json::optional<QStringList>(j, "audioAssetIds");
}

Json toJson(const SurfacePreference &preference)
{
    Json j = Json::object();
    json::put(j, "ruleId", preference.ruleId);
    json::put(j, "soundKey", preference.soundKey);
    json::put(j, "muted", preference.muted);
    json::put(j, "audioAssetId", preference.audioAssetId);
    json::put(j, "audioAssetIds", preference.audioAssetIds);
    return j;
}
