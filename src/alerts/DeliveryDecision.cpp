#include "alerts/DeliveryDecision.h"

DeliveryDecision DeliveryDecision::decide(Origin origin, const std::optional<Monitor::Rule> &watcher,
                                          const SurfacePreference *localPreference, bool headphonesOn)
{
    const bool fromServer = origin == Origin::server;
    Announcement announcement;
    if (fromServer && localPreference) {
        const SurfacePreference &preference = *localPreference;
        announcement.soundMuted = preference.muted;
        announcement.soundKey = preference.soundKey;
        if (preference.audioAssetIds && !preference.audioAssetIds->isEmpty())
            announcement.localSounds = *preference.audioAssetIds;
        else if (preference.audioAssetId)
            announcement.localSounds = {*preference.audioAssetId};
    }
    if (!watcher)
        return {announcement};

    const Monitor::Rule::Delivery &delivery = watcher->delivery;
    if (fromServer && !watcher->active)
        return {Skip::pausedWatcher};
    if (delivery.playOn == PlayOn::phone)
        return {Skip::phoneOnly};
    if ((delivery.headphones == HeadphoneCondition::with && !headphonesOn)
        || (delivery.headphones == HeadphoneCondition::without && headphonesOn))
        return {Skip::headphoneCondition};

    if (fromServer) {
        announcement.watcherSounds = delivery.audioAssetIds.value_or(QStringList());
        announcement.fullText = delivery.detail == AlertDetail::full;
        announcement.volume = delivery.volume;
    }
    announcement.alarm = delivery.alarm.value_or(false);
    announcement.showsOnScreen = delivery.visual.value_or(true);
    return {announcement};
}
