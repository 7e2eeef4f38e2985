// The mirror of this computer's watchers on the server: every watcher here is a device watcher there
// (runner "mac", this computer's installation, the request as its definition), kept in step in both
// directions after each reload of the watcher list.

#include "app/AppModel.h"

#include "alerts/SoundLibrary.h"
#include "api/Alert.h"
#include "api/ApiClient.h"
#include "api/ApiError.h"
#include "api/SurfaceIdentity.h"
#include "app/SiteVisitsService.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "platform/UserDefaults.h"

#include <QUrl>

namespace {

constexpr double recentlyDeletedSeconds = 600;

// The server an origin names, written one way: scheme and host in lower case, no default port, no
// trailing "/". Two origins that differ only in form name the same server.
QString sameServerForm(const QString &origin)
{
    const QUrl url(origin);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return origin;
    const QString scheme = url.scheme().toLower();
    int port = url.port();
    if ((scheme == QLatin1String("http") && port == 80) || (scheme == QLatin1String("https") && port == 443))
        port = -1;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QString form = scheme + QStringLiteral("://") + url.host().toLower();
    if (port != -1)
        form += QLatin1Char(':') + QString::number(port);
    return form + path;
}

std::optional<SiteVisitRequest> definitionOf(const Monitor &monitor)
{
    if (!monitor.rule.source.device)
        return std::nullopt;
    try {
        return json::decode<SiteVisitRequest>(monitor.rule.source.device->definition);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<Json> definitionOf(const SiteVisitRequest &request)
{
    try {
        return toJson(request);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

DeviceWatcherDelivery deliveryOf(const SiteVisitRequest &request)
{
    DeviceWatcherDelivery delivery;
    if (request.soundKey && fromRaw<SoundKey>(*request.soundKey))
        delivery.soundKey = request.soundKey;
    delivery.soundCategory = request.soundCategory;
    delivery.colors = QStringList{request.color};
    delivery.volume = request.volume;
    return delivery;
}

bool listsRule(const QList<Monitor> &monitors, const QString &ruleId)
{
    return std::any_of(monitors.cbegin(), monitors.cend(), [&ruleId](const Monitor &m) { return m.rule.id == ruleId; });
}

std::optional<SiteVisitsService::Record> recordOf(const SiteVisitsService &visits, const QUuid &id)
{
    for (const SiteVisitsService::Record &record : visits.records()) {
        if (record.id == id)
            return record;
    }
    return std::nullopt;
}

} // namespace

QSet<QString> AppModel::deletedDeviceWatchers() const
{
    if (!m_deviceSyncAccount)
        return {};
    const QStringList ids = UserDefaults::standard().stringList(deletedDeviceWatchersKeyPrefix + *m_deviceSyncAccount);
    return QSet<QString>(ids.cbegin(), ids.cend());
}

void AppModel::setDeletedDeviceWatchers(const QSet<QString> &ids)
{
    if (!m_deviceSyncAccount)
        return;
    UserDefaults::standard().setStringList(deletedDeviceWatchersKeyPrefix + *m_deviceSyncAccount, QStringList(ids.cbegin(), ids.cend()));
}

void AppModel::oweDeletion(const QString &ruleId)
{
    QSet<QString> deleted = deletedDeviceWatchers();
    deleted.insert(ruleId);
    setDeletedDeviceWatchers(deleted);
    m_owedAt.insert(ruleId, ++m_linkCount);
}

void AppModel::forgetOwedDeletion(const QString &ruleId)
{
    m_owedAt.remove(ruleId);
    QSet<QString> deleted = deletedDeviceWatchers();
    if (deleted.remove(ruleId))
        setDeletedDeviceWatchers(deleted);
}

QCoro::Task<void> AppModel::settleOwedDeletion(QPointer<AppModel> self, QString ruleId)
{
    if (!self)
        co_return;
    // A rule the server no longer knows is as good as deleted.
    bool settled = false;
    try {
        co_await self->m_api->deleteListener(ruleId);
        settled = true;
    } catch (const ApiError &error) {
        settled = error.status() == 404;
    } catch (const std::exception &) {
    }
    if (self && settled)
        self->forgetOwedDeletion(ruleId);
}

void AppModel::syncDeviceWatchers(const QList<Monitor> &monitors, quint64 listedAt)
{
    if (!m_deviceSyncAccount)
        return;
    if (m_deviceSyncRunning) {
        m_deviceSyncAgain = monitors;
        m_deviceSyncAgainListedAt = listedAt;
        return;
    }
    m_deviceSyncRunning = true;
    detach(runDeviceSync(QPointer<AppModel>(this), monitors, m_sessionGeneration, listedAt), "app", "synchronising device watchers");
}

QCoro::Task<void> AppModel::runDeviceSync(QPointer<AppModel> self, QList<Monitor> monitors, quint64 generation, quint64 listedAt)
{
    if (!self)
        co_return;
    co_await self->reconcileDeviceWatchers(std::move(monitors), generation, listedAt);
    if (!self)
        co_return;
    self->m_deviceSyncRunning = false;
    if (!self->m_deviceSyncAgain)
        co_return;
    const QList<Monitor> again = *self->m_deviceSyncAgain;
    self->m_deviceSyncAgain.reset();
    if (generation == self->m_sessionGeneration)
        self->syncDeviceWatchers(again, self->m_deviceSyncAgainListedAt);
}

QCoro::Task<void> AppModel::reconcileDeviceWatchers(QList<Monitor> monitors, quint64 generation, quint64 listedAt)
{
    QPointer<AppModel> self(this);
    const QString origin = m_config.apiBaseURL.toString();
    const QString server = sameServerForm(origin);

    // 0. Deletions still owed. A rule the listing no longer shows is gone already, unless the listing was
    // asked for before the deletion was owed: the rule may not have existed yet.
    const QSet<QString> owedAtStart = deletedDeviceWatchers();
    for (const QString &ruleId : owedAtStart) {
        co_await settleOwedDeletion(self, ruleId);
        if (!self)
            co_return;
        if (!listsRule(monitors, ruleId) && m_owedAt.value(ruleId, 0) <= listedAt)
            forgetOwedDeletion(ruleId);
    }

    // 1. Linked watchers.
    if (!self || m_sessionGeneration != generation)
        co_return;
    QHash<QString, Monitor> deviceRules;
    for (const Monitor &monitor : std::as_const(monitors)) {
        if (monitor.rule.source.provider == QLatin1String("device") && !deviceRules.contains(monitor.rule.id))
            deviceRules.insert(monitor.rule.id, monitor);
    }
    // Rules whose watcher was unlinked because it belongs to another server: this listing may still
    // show them when that server is this one under another name, and they are not adopted again.
    QSet<QString> unlinked;
    const QList<SiteVisitsService::Record> linked = m_siteVisits->records();
    for (const SiteVisitsService::Record &record : linked) {
        if (!record.serverRuleId)
            continue;
        const QString ruleId = *record.serverRuleId;
        if (!record.serverOrigin || sameServerForm(*record.serverOrigin) != server) {
            m_siteVisits->linkServer(record.id, std::nullopt, std::nullopt, std::nullopt);
            unlinked.insert(ruleId);
            continue;
        }
        const auto rule = deviceRules.constFind(ruleId);
        if (rule == deviceRules.constEnd()) {
            // Gone on the server, unless the link was made after this listing was asked for.
            if (m_linkedAt.value(record.id, 0) > listedAt)
                continue;
            for (const SiteVisitsService::Record &now : m_siteVisits->records()) {
                if (now.serverRuleId == ruleId) {
                    m_siteVisits->remove(now.id);
                    m_linkedAt.remove(now.id);
                    break;
                }
            }
            continue;
        }
        if (record.dirty) {
            const std::optional<Json> definition = definitionOf(record.request);
            if (!definition)
                continue;
            try {
                const SavedDeviceWatcher saved = co_await m_api->updateDeviceWatcher(
                    ruleId, record.request.title(), *definition, deliveryOf(record.request), record.active);
                if (!self)
                    co_return;
                m_siteVisits->linkSent(record.id, ruleId, saved.updatedAt, origin, record.request, record.active);
            } catch (const std::exception &) {
                if (!self)
                    co_return;
            }
            continue;
        }
        if (record.serverRevision == rule->rule.updatedAt)
            continue;
        if (const std::optional<SiteVisitRequest> request = definitionOf(*rule))
            m_siteVisits->applyServer(record.id, withSoundFamily(*request), rule->rule.active, rule->rule.updatedAt);
    }

    // 2. Adoption of this computer's rules that no watcher knows.
    if (!self || m_sessionGeneration != generation)
        co_return;
    const QString installation = SurfaceIdentity::current();
    QSet<QString> excluded = deletedDeviceWatchers() + owedAtStart + unlinked;
    const double now = m_clock.now();
    for (auto it = m_recentlyDeleted.begin(); it != m_recentlyDeleted.end();) {
        if (now - it.value() < recentlyDeletedSeconds)
            ++it;
        else
            it = m_recentlyDeleted.erase(it);
    }
    for (const Monitor &monitor : std::as_const(deviceRules)) {
        const auto &device = monitor.rule.source.device;
        if (!device || device->runner != QLatin1String("mac"))
            continue;
        if (device->installationId && *device->installationId != installation)
            continue;
        if (excluded.contains(monitor.rule.id) || m_recentlyDeleted.contains(monitor.rule.id))
            continue;
        if (m_siteVisits->mirrorsServerRule(monitor.rule.id))
            continue;
        if (const std::optional<SiteVisitRequest> request = definitionOf(monitor))
            m_siteVisits->adopt(withSoundFamily(*request), monitor.rule.id, monitor.rule.updatedAt, origin, monitor.rule.active);
    }

    // 3. Server rules for the watchers that have none.
    const QList<SiteVisitsService::Record> unlinkedNow = m_siteVisits->records();
    for (const SiteVisitsService::Record &record : unlinkedNow) {
        if (record.serverRuleId || !self || m_sessionGeneration != generation)
            continue;
        const std::optional<Json> definition = definitionOf(record.request);
        if (!definition)
            continue;
        SavedDeviceWatcher saved;
        try {
            saved = co_await m_api->createDeviceWatcher(record.request.title(), *definition, deliveryOf(record.request),
                                                        record.active, m_requestedIn.value(record.id));
        } catch (const std::exception &) {
            continue;
        }
        if (!self)
            co_return;
        m_requestedIn.remove(record.id);
        if (recordOf(*m_siteVisits, record.id)) {
            m_siteVisits->linkSent(record.id, saved.id, saved.updatedAt, origin, record.request, record.active);
            m_linkedAt.insert(record.id, ++m_linkCount);
            continue;
        }
        // Removed while the server was creating its rule: that rule is owed a deletion until one
        // succeeds, so neither a failure nor a quit leaves it to be adopted as a new watcher.
        oweDeletion(saved.id);
        co_await settleOwedDeletion(self, saved.id);
        if (!self)
            co_return;
    }
}

void AppModel::removeSiteVisit(const QUuid &id)
{
    const std::optional<SiteVisitsService::Record> record = recordOf(*m_siteVisits, id);
    if (record && record->serverRuleId) {
        const QString ruleId = *record->serverRuleId;
        oweDeletion(ruleId);
        m_recentlyDeleted.insert(ruleId, m_clock.now());
        m_siteVisits->remove(id);
        m_linkedAt.remove(id);
        detach(deleteRemovedRule(QPointer<AppModel>(this), ruleId), "app", "deleting the server rule of a removed watcher");
        return;
    }
    m_siteVisits->remove(id);
}

QCoro::Task<void> AppModel::deleteRemovedRule(QPointer<AppModel> self, QString ruleId)
{
    co_await settleOwedDeletion(self, ruleId);
    if (!self)
        co_return;
    co_await self->refreshMonitors(false, false);
}

void AppModel::saveSiteVisitChanges()
{
    detach(refreshMonitors(false, false), "app", "pushing this computer's watchers");
}
