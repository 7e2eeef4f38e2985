// The mirror of this computer's watchers on the server: every watcher here is a device watcher there
// (runner "mac", this computer's installation, the request as its definition), kept in step in both
// directions after each reload of the watcher list. Beside it, the reports of the X observers, and the
// judges that apply a watcher's local rule to what was read; the judges work on this computer only, one
// judgement at a time on a worker of their own.

#include "app/DeviceWatcherSync.h"

#include "alerts/SoundLibrary.h"
#include "api/Alert.h"
#include "api/ApiClient.h"
#include "api/ApiError.h"
#include "api/LocalMatch.h"
#include "api/SiteVisitRequest.h"
#include "api/SurfaceIdentity.h"
#include "app/AppErrors.h"
#include "app/AppModel.h"
#include "app/ConversationController.h"
#include "app/SessionController.h"
#include "app/SessionSource.h"
#include "sitevisits/SiteVisitsService.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "platform/UserDefaults.h"
#include "readers/BrowserObservation.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <variant>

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


QCoro::Task<bool> answer(bool value)
{
    co_return value;
}


const QString foreignIdentity = QStringLiteral("A avaliação devolveu um identificador que não pertence à leitura.");

QThreadPool &judgeWorker()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setObjectName(QStringLiteral("LocalRuleJudges"));
        return p;
    }();
    return *pool;
}

using Judgement = std::variant<QStringList, std::exception_ptr>;

// One judgement on the judges' worker, started at once; what it gave or threw.
template<typename Work>
QFuture<Judgement> onWorker(Work work)
{
    return QtConcurrent::run(&judgeWorker(), [work]() -> Judgement {
        try {
            return work();
        } catch (...) {
            return std::current_exception();
        }
    });
}

// The judgement's result, or its failure, back on the caller's thread.
QCoro::Task<QStringList> judged(QFuture<Judgement> judgement)
{
    const Judgement outcome = co_await judgement;
    if (const auto *failure = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*failure);
    co_return std::get<QStringList>(outcome);
}

QCoro::Task<QStringList> failed(std::exception_ptr failure)
{
    std::rethrow_exception(failure);
    co_return {};
}

QStringList matchingAddresses(const SiteVisitRequest &request, const QStringList &current,
                              const std::optional<QStringList> &previous)
{
    if (!request.contains && !request.localMatch)
        return current;
    const QString document = BrowserObservation::source(current);
    const std::optional<QString> before = previous ? std::optional<QString>(BrowserObservation::source(*previous)) : std::nullopt;
    if (!request.localMatch)
        throw BrowserObservation::RuleRequired();
    const QStringList ids = request.localMatch->matching(document, before, true);
    const std::optional<QStringList> addresses = BrowserObservation::addresses(ids, current);
    if (!addresses)
        throw ApiError::transport(foreignIdentity);
    return *addresses;
}

} // namespace

DeviceWatcherSync::DeviceWatcherSync(AppModel &app) : m_app(app)
{
    connect(&m_deviceSync, &JobBase::finished, this, &DeviceWatcherSync::deviceSyncFinished);
}

QSet<QString> DeviceWatcherSync::deletedDeviceWatchers() const
{
    if (!m_deviceSyncAccount)
        return {};
    const QStringList ids = UserDefaults::standard().stringList(deletedDeviceWatchersKeyPrefix + *m_deviceSyncAccount);
    return QSet<QString>(ids.cbegin(), ids.cend());
}

void DeviceWatcherSync::setDeletedDeviceWatchers(const QSet<QString> &ids)
{
    if (!m_deviceSyncAccount)
        return;
    UserDefaults::standard().setStringList(deletedDeviceWatchersKeyPrefix + *m_deviceSyncAccount, QStringList(ids.cbegin(), ids.cend()));
}

void DeviceWatcherSync::oweDeletion(const QString &ruleId)
{
    QSet<QString> deleted = deletedDeviceWatchers();
    deleted.insert(ruleId);
    setDeletedDeviceWatchers(deleted);
    m_owedAt.insert(ruleId, ++m_linkCount);
}

void DeviceWatcherSync::forgetOwedDeletion(const QString &ruleId)
{
    m_owedAt.remove(ruleId);
    QSet<QString> deleted = deletedDeviceWatchers();
    if (deleted.remove(ruleId))
        setDeletedDeviceWatchers(deleted);
}

QCoro::Task<void> DeviceWatcherSync::settleOwedDeletion(QPointer<DeviceWatcherSync> self, QString ruleId)
{
    if (!self)
        co_return;
    // A rule the server no longer knows is as good as deleted.
    bool settled = false;
    try {
        co_await self->m_app.api().deleteListener(ruleId);
        settled = true;
    } catch (const ApiError &error) {
        settled = error.status() == 404;
    } catch (const std::exception &) {
    }
    if (self && settled)
        self->forgetOwedDeletion(ruleId);
}

void DeviceWatcherSync::syncDeviceWatchers(const QList<Monitor> &monitors, quint64 listedAt)
{
    if (!m_deviceSyncAccount)
        return;
    if (m_deviceSyncRunning) {
        m_deviceSyncAgain = monitors;
        m_deviceSyncAgainListedAt = listedAt;
        return;
    }
    m_deviceSyncRunning = true;
    m_deviceSyncSession = m_app.sessionScope().token();
    m_deviceSync.start([this, monitors, session = m_deviceSyncSession, listedAt](std::stop_token token, auto) {
        return reconcileDeviceWatchers(monitors, std::move(token), session, listedAt);
    });
}

void DeviceWatcherSync::deviceSyncFinished()
{
    if (m_deviceSync.state() == JobBase::State::failed) {
        // The pass stays marked as running: no later listing is synchronised, as before.
        HKW_ERROR("app") << "synchronising device watchers" << "failed:" << m_deviceSync.errorText().toUtf8().constData();
        return;
    }
    m_deviceSyncRunning = false;
    if (!m_deviceSyncAgain)
        return;
    const QList<Monitor> again = *m_deviceSyncAgain;
    m_deviceSyncAgain.reset();
    if (!m_deviceSyncSession.stop_requested())
        syncDeviceWatchers(again, m_deviceSyncAgainListedAt);
}

QCoro::Task<void> DeviceWatcherSync::reconcileDeviceWatchers(QList<Monitor> monitors, std::stop_token token, std::stop_token session,
                                                         quint64 listedAt)
{
    const QString origin = m_app.config().apiBaseURL.toString();
    const QString server = sameServerForm(origin);

    // 0. Deletions still owed. A rule the listing no longer shows is gone already, unless the listing was
    // asked for before the deletion was owed: the rule may not have existed yet.
    const QSet<QString> owedAtStart = deletedDeviceWatchers();
    for (const QString &ruleId : owedAtStart) {
        co_await settleOwedDeletion(this, ruleId);
        if (token.stop_requested())
            co_return;
        if (!listsRule(monitors, ruleId) && m_owedAt.value(ruleId, 0) <= listedAt)
            forgetOwedDeletion(ruleId);
    }

    // 1. Linked watchers.
    if (token.stop_requested() || session.stop_requested())
        co_return;
    QHash<QString, Monitor> deviceRules;
    for (const Monitor &monitor : std::as_const(monitors)) {
        if (monitor.rule.source.provider == QLatin1String("device") && !deviceRules.contains(monitor.rule.id))
            deviceRules.insert(monitor.rule.id, monitor);
    }
    // Rules whose watcher was unlinked because it belongs to another server: this listing may still
    // show them when that server is this one under another name, and they are not adopted again.
    QSet<QString> unlinked;
    const QList<SiteVisitsService::Record> linked = m_app.siteVisits().records();
    for (const SiteVisitsService::Record &record : linked) {
        if (!record.serverRuleId)
            continue;
        const QString ruleId = *record.serverRuleId;
        if (!record.serverOrigin || sameServerForm(*record.serverOrigin) != server) {
            m_app.siteVisits().linkServer(record.id, std::nullopt, std::nullopt, std::nullopt);
            unlinked.insert(ruleId);
            continue;
        }
        const auto rule = deviceRules.constFind(ruleId);
        if (rule == deviceRules.constEnd()) {
            // Gone on the server, unless the link was made after this listing was asked for.
            if (m_linkedAt.value(record.id, 0) > listedAt)
                continue;
            for (const SiteVisitsService::Record &now : m_app.siteVisits().records()) {
                if (now.serverRuleId == ruleId) {
                    m_app.siteVisits().remove(now.id);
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
                const SavedDeviceWatcher saved = co_await m_app.api().updateDeviceWatcher(
                    ruleId, record.request.title(), *definition, deliveryOf(record.request), record.active);
                if (token.stop_requested())
                    co_return;
                m_app.siteVisits().linkSent(record.id, ruleId, saved.updatedAt, origin, record.request, record.active);
            } catch (const std::exception &) {
                if (token.stop_requested())
                    co_return;
            }
            continue;
        }
        if (record.serverRevision == rule->rule.updatedAt)
            continue;
        if (const std::optional<SiteVisitRequest> request = definitionOf(*rule))
            m_app.siteVisits().applyServer(record.id, withSoundFamily(*request), rule->rule.active, rule->rule.updatedAt);
    }

    // 2. Adoption of this computer's rules that no watcher knows.
    if (token.stop_requested() || session.stop_requested())
        co_return;
    const QString installation = SurfaceIdentity::current();
    QSet<QString> excluded = deletedDeviceWatchers() + owedAtStart + unlinked;
    const double now = m_app.clock().now();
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
        if (m_app.siteVisits().mirrorsServerRule(monitor.rule.id))
            continue;
        if (const std::optional<SiteVisitRequest> request = definitionOf(monitor))
            m_app.siteVisits().adopt(withSoundFamily(*request), monitor.rule.id, monitor.rule.updatedAt, origin, monitor.rule.active);
    }

    // 3. Server rules for the watchers that have none.
    const QList<SiteVisitsService::Record> unlinkedNow = m_app.siteVisits().records();
    for (const SiteVisitsService::Record &record : unlinkedNow) {
        if (record.serverRuleId || token.stop_requested() || session.stop_requested())
            continue;
        const std::optional<Json> definition = definitionOf(record.request);
        if (!definition)
            continue;
        SavedDeviceWatcher saved;
        try {
            saved = co_await m_app.api().createDeviceWatcher(record.request.title(), *definition, deliveryOf(record.request),
                                                        record.active, m_app.conversation().requestedIn().value(record.id));
        } catch (const std::exception &) {
            continue;
        }
        if (token.stop_requested())
            co_return;
        m_app.conversation().forgetRequestedIn(record.id);
        if (recordOf(m_app.siteVisits(), record.id)) {
            m_app.siteVisits().linkSent(record.id, saved.id, saved.updatedAt, origin, record.request, record.active);
            m_linkedAt.insert(record.id, ++m_linkCount);
            continue;
        }
        // Removed while the server was creating its rule: that rule is owed a deletion until one
        // succeeds, so neither a failure nor a quit leaves it to be adopted as a new watcher.
        oweDeletion(saved.id);
        co_await settleOwedDeletion(this, saved.id);
        if (token.stop_requested())
            co_return;
    }
}

void DeviceWatcherSync::removeSiteVisit(const QUuid &id)
{
    const std::optional<SiteVisitsService::Record> record = recordOf(m_app.siteVisits(), id);
    if (record && record->serverRuleId) {
        const QString ruleId = *record->serverRuleId;
        oweDeletion(ruleId);
        m_recentlyDeleted.insert(ruleId, m_app.clock().now());
        m_app.siteVisits().remove(id);
        m_linkedAt.remove(id);
        detach(deleteRemovedRule(ruleId, m_tasks.token()), "app", "deleting the server rule of a removed watcher");
        return;
    }
    m_app.siteVisits().remove(id);
}

QCoro::Task<void> DeviceWatcherSync::deleteRemovedRule(QString ruleId, std::stop_token token)
{
    co_await settleOwedDeletion(this, ruleId);
    if (token.stop_requested())
        co_return;
    co_await m_app.session().refreshMonitors(false, false);
}

void DeviceWatcherSync::saveSiteVisitChanges()
{
    detach(m_app.session().refreshMonitors(false, false), "app", "pushing this computer's watchers");
}

XObserversService::Report DeviceWatcherSync::xObserverReport()
{
    QPointer<DeviceWatcherSync> self(this);
    return [self](XObserverResult result) -> QCoro::Task<bool> {
        if (!self)
            return answer(false);
        return self->reportXObservation(std::move(result));
    };
}

void DeviceWatcherSync::reconcileXObservers()
{
    m_app.xObservers().reconcile(m_app.session().monitors(), xObserverReport());
}

QCoro::Task<bool> DeviceWatcherSync::reportXObservation(XObserverResult result)
{
    const std::stop_token alive = m_tasks.token();
    bool conflict = false;
    try {
        const QString token = co_await m_app.sessionSource().accessToken();
        if (alive.stop_requested())
            co_return false;
        m_app.api().setAccessToken(token);
        if (result.kind == XObserverResult::Kind::reading)
            co_await m_app.api().submitXReplyCount(result.rule.id, result.rule.revision, result.count);
        else
            co_await m_app.api().submitXObserverFailure(result.rule.id, result.rule.revision, result.failure);
    } catch (const ApiError &error) {
        if (error.kind() != ApiError::Kind::http || error.status() != 409) {
            HKW_ERROR("app") << "X observer report failed:" << Log::priv(error.errorDescription());
            co_return false;
        }
        conflict = true;
    } catch (const std::exception &error) {
        HKW_ERROR("app") << "X observer report failed:" << Log::priv(describeError(error));
        co_return false;
    }
    if (alive.stop_requested())
        co_return false;
    // A conflict means the rule changed on the server: the reload hands the new revision to the
    // observers, which start that observation again.
    co_await m_app.session().refreshMonitors(conflict, false);
    co_return !conflict;
}

// Not coroutines themselves: the work is made from the arguments before anything waits.
QCoro::Task<QStringList> DeviceWatcherSync::judgeAddresses(QPointer<DeviceWatcherSync> model, SiteVisitRequest request, QStringList current,
                                                  std::optional<QStringList> previous)
{
    if (!model)
        return failed(std::make_exception_ptr(CancelledError()));
    return judged(onWorker([request, current, previous] { return matchingAddresses(request, current, previous); }));
}

QCoro::Task<QStringList> DeviceWatcherSync::judgeContent(QPointer<DeviceWatcherSync> model, SiteVisitRequest request, QString current,
                                                std::optional<QString> previous)
{
    if (!model)
        return failed(std::make_exception_ptr(CancelledError()));
    if (!request.localMatch)
        return failed(std::make_exception_ptr(BrowserObservation::RuleRequired()));
    const LocalMatch rule = *request.localMatch;
    return judged(onWorker([rule, current, previous] { return rule.matching(current, previous, false); }));
}
