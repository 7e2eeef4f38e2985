// What the app model reads of the centre through SiteVisitsService: the records with their texts in the
// interface language, the statuses, and the judges and page sources it sets once.

#include "sitevisits/SiteVisitCenter.h"

#include "platform/Log.h"

#include <algorithm>

namespace {

QDateTime dateOf(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), Qt::UTC);
}

} // namespace

int SiteVisitCenter::importRecords(const QString &fromAccount)
{
    Q_UNUSED(fromAccount);
    // The other account's document is read in the background: importRecordsFrom() waits for it.
    HKW_WARN("observations") << "importing watchers needs importRecordsFrom()";
    return 0;
}

bool SiteVisitCenter::needsPageReading() const
{
    return std::any_of(m_records.cbegin(), m_records.cend(), [](const SiteVisitRecord &record) { return record.active; });
}

bool SiteVisitCenter::mirrorsServerRule(const QString &ruleId) const
{
    return std::any_of(m_records.cbegin(), m_records.cend(), [&ruleId](const SiteVisitRecord &record) { return record.serverRuleId == ruleId; });
}

QList<SiteVisitsService::Record> SiteVisitCenter::records() const
{
    QList<Record> out;
    out.reserve(m_records.size());
    for (const SiteVisitRecord &stored : m_records) {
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

std::optional<QString> SiteVisitCenter::status(const QUuid &id) const
{
    const auto it = m_statuses.constFind(id);
    return it == m_statuses.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

void SiteVisitCenter::setJudges(AddressJudge addresses, ContentJudge content)
{
    // The judges go by what was read; the times of the readings do not change their answer.
    semanticMatches = [addresses](SiteVisitRequest request, QStringList current, std::optional<QStringList> previous, double,
                                  std::optional<double>, double) {
        return addresses(std::move(request), std::move(current), std::move(previous));
    };
    semanticContentMatches = [content](SiteVisitRequest request, QString current, std::optional<QString> previous, double,
                                       std::optional<double>, double) {
        return content(std::move(request), std::move(current), std::move(previous));
    };
}

void SiteVisitCenter::setPageSources(NotificationPages notifications, KeptPages kept)
{
    notificationPages = std::move(notifications);
    keptPages = std::move(kept);
}
