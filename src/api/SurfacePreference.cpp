#include "api/SurfacePreference.h"

#include "platform/JsonFields.h"

QStringList SurfacePreference::assetList() const
{
    if (audioAssetIds && !audioAssetIds->isEmpty())
        return *audioAssetIds;
    if (audioAssetId)
        return {*audioAssetId};
    return {};
}

constexpr auto surfacePreferenceFields = json::fields(
    json::field("ruleId", &SurfacePreference::ruleId),
    json::field("soundKey", &SurfacePreference::soundKey),
    json::field("muted", &SurfacePreference::muted),
    json::field("audioAssetId", &SurfacePreference::audioAssetId),
    json::field("audioAssetIds", &SurfacePreference::audioAssetIds));

void fromJson(const Json &j, SurfacePreference &preference)
{
    json::readFields(j, preference, surfacePreferenceFields);
}

Json toJson(const SurfacePreference &preference)
{
    return json::writeFields(preference, surfacePreferenceFields);
}
