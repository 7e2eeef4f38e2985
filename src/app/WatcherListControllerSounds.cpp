// Every watcher as the sound library sees it, and storing a sound selection where that kind of watcher
// keeps it.

#include "app/WatcherListController.h"

#include "alerts/AlertPresentation.h"
#include "app/AppModel.h"

#include "alerts/SoundLibrary.h"
#include "app/AlertIntake.h"
#include "app/AppErrors.h"
#include "app/DeviceWatcherSync.h"
#include "app/LocalAlert.h"
#include "app/SessionController.h"

#include <algorithm>

namespace {

const QString serverPrefix = QStringLiteral("server:");
const QString sitePrefix = QStringLiteral("site:");
const QString privatePrefix = QStringLiteral("private:");

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The selection of a watcher of this computer or a private conversation: an unknown or absent sound key
// is the soft chime.
MonitorSoundSelection requestSelection(const std::optional<QString> &soundKey, const std::optional<QStringList> &assets)
{
    return {soundKey ? fromRaw<SoundKey>(*soundKey).value_or(SoundKey::softChime) : SoundKey::softChime,
            assets.value_or(QStringList())};
}

std::optional<QString> rawKey(const std::optional<SoundKey> &key)
{
    return key ? std::optional<QString>(rawValue(*key)) : std::nullopt;
}

} // namespace

QList<SoundTarget> WatcherListController::soundTargets() const
{
    QList<SoundTarget> targets;
    for (const Monitor &monitor : m_app.session().monitors()) {
        const Monitor::Rule::Delivery &delivery = monitor.rule.delivery;
        MonitorSoundSelection selection{delivery.soundKey, delivery.audioAssetIds.value_or(QStringList())};
        const auto preference = m_surfacePreferences.constFind(monitor.rule.id);
        if (preference != m_surfacePreferences.constEnd()) {
            selection.soundKey = preference->soundKey.value_or(delivery.soundKey);
            selection.assetIds = preference->assetList();
            if (selection.assetIds.isEmpty() && !preference->soundKey)
                selection.assetIds = delivery.audioAssetIds.value_or(QStringList());
        }
        targets.append({serverPrefix + monitor.rule.id, monitor.rule.name, selection});
    }
    for (const SiteVisitsService::Record &record : m_app.siteVisits().records())
        targets.append({sitePrefix + uuidText(record.id), record.title,
                        requestSelection(record.request.soundKey, record.request.audioAssetIds)});
    for (const PrivateChatsService::Record &record : m_app.privateChats().records())
        targets.append({privatePrefix + uuidText(record.id),
                        tr("Private conversation · %1").arg(record.request.word),
                        requestSelection(record.request.soundKey, record.request.audioAssetIds)});
    return targets;
}

QCoro::Task<void> WatcherListController::saveSounds(QString targetID, MonitorSoundSelection selection)
{
    const QList<SoundTarget> targets = soundTargets();
    const bool listed = std::any_of(targets.begin(), targets.end(), [&](const SoundTarget &target) { return target.id == targetID; });
    if (!listed)
        throw SoundSaveError::unavailable();
    for (const QString &asset : std::as_const(selection.assetIds)) {
        if (!SoundLibrary::find(asset))
            throw SoundSaveError::unavailable();
    }
    const qsizetype colon = targetID.indexOf(QLatin1Char(':'));
    const QString prefix = targetID.left(colon + 1);
    const QString watcherID = targetID.mid(colon + 1);
    if (watcherID.isEmpty())
        throw SoundSaveError::unavailable();

    if (prefix == serverPrefix) {
        std::optional<Monitor> chosen;
        for (const Monitor &monitor : m_app.session().monitors()) {
            if (monitor.rule.id == watcherID) {
                chosen = monitor;
                break;
            }
        }
        if (!chosen)
            throw SoundSaveError::unavailable();
        const SoundKey key = selection.soundKey.value_or(chosen->rule.delivery.soundKey);
        co_await setMonitorSound(*chosen, key, selection.assetIds);
        co_return;
    }

    const QUuid id = QUuid::fromString(watcherID);
    if (id.isNull())
        co_return;
    // A store that has not read the account's watchers yet cannot keep a selection: that is no success.
    if (prefix == sitePrefix) {
        if (!m_app.siteVisits().storageReady())
            throw SoundSaveError::unavailable();
        m_app.siteVisits().restyle(id, std::nullopt, rawKey(selection.soundKey), selection.assetIds, std::nullopt, std::nullopt);
        m_app.deviceSync().saveSiteVisitChanges();
        if (const std::optional<QString> error = m_app.siteVisits().storageError())
            throw SoundSaveError(2, *error);
        co_return;
    }
    if (!m_app.privateChats().storageReady())
        throw SoundSaveError::unavailable();
    const std::optional<QString> soundKey = rawKey(selection.soundKey);
    co_await m_app.privateChats().setSounds(id, soundKey, selection.assetIds);
    if (const std::optional<QString> error = m_app.privateChats().storageError())
        throw SoundSaveError(2, *error);
}

void WatcherListController::testSounds(const MonitorSoundSelection &selection)
{
    const std::optional<QString> picked = SoundLibrary::pick(selection.assetIds);
    const std::optional<SoundAsset> asset = picked ? SoundLibrary::find(*picked) : std::nullopt;
    Alert alert = previewAlert(m_app.clock());
    alert.title = tr("Testing that it works");
    alert.body = asset ? asset->title : label(selection.soundKey.value_or(SoundKey::softChime));
    alert.soundKey = selection.soundKey.value_or(SoundKey::softChime);
    alert.audioAssetId = picked;
    alert.level = Level::done;
    alert.style.reset();
    alert.durationMs = 4000;
    m_app.intake().showPreview(alert);
}
