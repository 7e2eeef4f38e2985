#include "app/SiteVisitCenterService.h"

#include "app/AccessibilityStepOffer.h"
#include "app/ComputerReaders.h"
#include "platform/Log.h"
#include "sitevisits/AccessibilityPermission.h"

#include <algorithm>

namespace {

QCoro::Task<SiteVisitStorage::Reading> readDocument(AppModel::ReadSaved read, QString account)
{
    const ProtectedKeychainStore::ReadResult result = co_await read(SiteVisitStorage::key(account));
    switch (result.kind()) {
    case ProtectedKeychainStore::ReadResult::Kind::value:
        co_return SiteVisitStorage::Reading{SiteVisitStorage::Reading::Kind::saved, result.text()};
    case ProtectedKeychainStore::ReadResult::Kind::missing:
        co_return SiteVisitStorage::Reading{SiteVisitStorage::Reading::Kind::none, {}};
    case ProtectedKeychainStore::ReadResult::Kind::unavailable:
        break;
    }
    co_return SiteVisitStorage::Reading{};
}

QCoro::Task<bool> writeDocument(AppModel::WriteSaved write, QString account, QString text)
{
    co_return co_await write(std::move(text), SiteVisitStorage::key(account));
}

QDateTime dateOf(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), Qt::UTC);
}

} // namespace

SiteVisitStorage SiteVisitCenterService::storage(AppModel::ReadSaved read, AppModel::WriteSaved write)
{
    SiteVisitStorage storage;
    storage.read = [read](QString account) { return readDocument(read, std::move(account)); };
    storage.write = [write](QString account, QString text) { return writeDocument(write, std::move(account), std::move(text)); };
    return storage;
}

SiteVisitCenterService::SiteVisitCenterService(AppModel::ReadSaved read, AppModel::WriteSaved write, Clock &clock, bool poll)
{
    SiteVisitCenter::Observation observation;
    observation.poll = poll;
    m_center = std::make_unique<SiteVisitCenter>(storage(std::move(read), std::move(write)), clock, std::move(observation));
    if (poll) {
        auto permission = std::make_shared<AccessibilityPermission>();
        m_center->isPermitted = [permission] { return permission->granted(); };
        m_center->permissionText = [permission] { return permission->text(AccessibilityStepOffer::agreed()); };
        // The step that lets browsers show their pages is offered once a watcher of sites is active.
        QObject::connect(m_center.get(), &SiteVisitCenter::changed, m_center.get(), [center = m_center.get()] {
            const QList<SiteVisitRecord> &records = center->records();
            if (std::any_of(records.cbegin(), records.cend(),
                            [](const SiteVisitRecord &record) { return record.active && !record.request.hosts().isEmpty(); }))
                AccessibilityStepOffer::shared().offer();
        });
        ComputerReaders::install(*m_center);
    }
}

QCoro::Task<void> SiteVisitCenterService::loaded()
{
    co_await m_center->loaded();
}

int SiteVisitCenterService::importRecords(const QString &fromAccount)
{
    Q_UNUSED(fromAccount);
    // The other account's document is read in the background: importRecordsFrom() waits for it.
    HKW_WARN("observations") << "importing watchers needs importRecordsFrom()";
    return 0;
}

QCoro::Task<int> SiteVisitCenterService::importRecordsFrom(QString fromAccount)
{
    co_return co_await m_center->importRecords(std::move(fromAccount));
}

bool SiteVisitCenterService::watchesPageContent() const
{
    const QList<SiteVisitRecord> &records = m_center->records();
    return std::any_of(records.cbegin(), records.cend(),
                       [](const SiteVisitRecord &record) { return record.active && record.request.observesContent(); });
}

bool SiteVisitCenterService::mirrorsServerRule(const QString &ruleId) const
{
    const QList<SiteVisitRecord> &records = m_center->records();
    return std::any_of(records.cbegin(), records.cend(), [&ruleId](const SiteVisitRecord &record) { return record.serverRuleId == ruleId; });
}

QList<SiteVisitsService::Record> SiteVisitCenterService::records() const
{
    QList<Record> out;
    out.reserve(m_center->records().size());
    for (const SiteVisitRecord &stored : m_center->records()) {
        Record record;
        record.id = stored.id;
        record.request = stored.request;
        record.active = stored.active;
        record.visits = int(stored.visits);
        if (stored.lastVerifiedAt)
            record.lastVerifiedAt = dateOf(*stored.lastVerifiedAt);
        if (stored.observedAt)
            record.observedAt = dateOf(*stored.observedAt);
        for (const auto &[page, state] : stored.pageContents) {
            if (const std::optional<double> observed = state.observedAt())
                record.pageObservedAt.append(dateOf(*observed));
        }
        record.serverRuleId = stored.serverRuleId;
        record.serverRevision = stored.serverRevision;
        record.serverOrigin = stored.serverOrigin;
        record.dirty = stored.dirty;
        record.title = stored.request.title();
        record.label = stored.request.label();
        record.evidenceLabel = stored.request.evidenceLabel();
        record.evidenceDetail = stored.request.evidenceDetail();
        out.append(record);
    }
    return out;
}

std::optional<QString> SiteVisitCenterService::status(const QUuid &id) const
{
    const auto it = m_center->statuses().constFind(id);
    return it == m_center->statuses().constEnd() ? std::nullopt : std::optional<QString>(*it);
}

void SiteVisitCenterService::setOnChange(std::function<void()> callback)
{
    QObject::disconnect(m_onChange);
    if (callback)
        m_onChange = QObject::connect(m_center.get(), &SiteVisitCenter::changed, m_center.get(), std::move(callback));
}

void SiteVisitCenterService::setOnDiagnostic(Diagnostic diagnostic)
{
    QObject::disconnect(m_onDiagnostic);
    if (diagnostic)
        m_onDiagnostic = QObject::connect(m_center.get(), &SiteVisitCenter::diagnostic, m_center.get(), std::move(diagnostic));
}

void SiteVisitCenterService::setOnVisit(Occurrence callback)
{
    QObject::disconnect(m_onVisit);
    if (callback)
        m_onVisit = QObject::connect(m_center.get(), &SiteVisitCenter::visited, m_center.get(), std::move(callback));
}

void SiteVisitCenterService::setOnActivationTest(ActivationTest callback)
{
    QObject::disconnect(m_onActivationTest);
    if (callback)
        m_onActivationTest = QObject::connect(m_center.get(), &SiteVisitCenter::activationTested, m_center.get(), std::move(callback));
}

void SiteVisitCenterService::setJudges(AddressJudge addresses, ContentJudge content)
{
    // The judges go by what was read; the times of the readings do not change their answer.
    m_center->semanticMatches = [addresses](SiteVisitRequest request, QStringList current, std::optional<QStringList> previous,
                                            double, std::optional<double>, double) {
        return addresses(std::move(request), std::move(current), std::move(previous));
    };
    m_center->semanticContentMatches = [content](SiteVisitRequest request, QString current, std::optional<QString> previous,
                                                 double, std::optional<double>, double) {
        return content(std::move(request), std::move(current), std::move(previous));
    };
}

void SiteVisitCenterService::setPageSources(NotificationPages notifications, KeptPages kept)
{
    m_center->notificationPages = std::move(notifications);
    m_center->keptPages = std::move(kept);
}
