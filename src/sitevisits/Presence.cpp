// Presence of plain visit watchers: a watched site or application coming into view is a visit.

#include "sitevisits/SiteVisitCenter.h"

#include "platform/Clock.h"
#include "sitevisits/PageIndex.h"

namespace {

// Passes further apart than this do not show continuous watching: what happened between them is unknown.
constexpr double recentPassSpan = 30.0;
constexpr qsizetype historyLimit = 100;
// Complete passes without the site, weighted, before a present site counts as gone.
constexpr qint64 missLimit = 3;

} // namespace

bool SiteVisitCenter::presenceStep(const PageIndex &visible)
{
    if (m_lastPassAt && m_clock.now() - *m_lastPassAt <= recentPassSpan)
        return true;
    for (SiteVisitRecord &record : m_records) {
        if (!record.seeded || record.request.semanticRequest)
            continue;
        record.present = visible.first(record.request) != nullptr;
        record.missed = 0;
    }
    return false;
}

void SiteVisitCenter::presenceOf(qsizetype index, const OpenPage *match, const QList<OpenPage> &pages,
                                 const QStringList &current, bool complete,
                                 const std::optional<QSet<QString>> &verifiedAddresses, bool recentPass)
{
    SiteVisitRecord &record = m_records[index];
    const QUuid id = record.id;
    // What a failed save puts back.
    const struct
    {
        qint64 visits;
        std::optional<double> lastSeenAt, lastVerifiedAt;
        bool present;
        qint64 missed;
        bool seeded;
    } before{record.visits, record.lastSeenAt, record.lastVerifiedAt, record.present, record.missed, record.seeded};
    const bool verified = !verifiedAddresses
        || std::all_of(current.cbegin(), current.cend(), [&](const QString &address) { return verifiedAddresses->contains(address); });
    if ((complete || match) && verified)
        markVerified(record);

    if (!record.seeded || !recentPass) {
        record.seeded = true;
        record.present = match != nullptr;
        record.missed = 0;
        return;
    }

    const QList<SiteVisitEvent> history = m_history;
    const double now = m_clock.now();
    std::optional<SiteVisitOccurrence> visit;
    if (match) {
        record.missed = 0;
        record.lastSeenAt = now;
        m_seenIn[id] = match->bundleIdentifier;
        if (record.present)
            return;
        record.present = true;
        ++record.visits;
        SiteVisitOccurrence occurrence;
        occurrence.request = record.request;
        occurrence.url = match->url.text();
        occurrence.observedAt = now;
        occurrence.monitorID = id;
        m_history.prepend(SiteVisitEvent{QUuid::createUuid(), occurrence.host(), now, occurrence.eventTitle()});
        if (m_history.size() > historyLimit)
            m_history.resize(historyLimit);
        // The status's news may reach views that change the list: the record is not used past this.
        setStatus(id, QStringLiteral("Visto agora · ") + occurrence.request.label());
        visit = occurrence;
    } else {
        if (!complete || !record.present)
            return;
        const auto seen = m_seenIn.constFind(id);
        const bool appStillListed = seen != m_seenIn.constEnd()
            && std::any_of(pages.cbegin(), pages.cend(), [&](const OpenPage &page) { return page.bundleIdentifier == *seen; });
        record.missed += appStillListed ? missLimit : 1;
        if (record.missed < missLimit)
            return;
        record.present = false;
        record.missed = 0;
    }

    save();
    if (m_storageError) {
        if (SiteVisitRecord *failed = find(id)) {
            failed->visits = before.visits;
            failed->lastSeenAt = before.lastSeenAt;
            failed->lastVerifiedAt = before.lastVerifiedAt;
            failed->present = before.present;
            failed->missed = before.missed;
            failed->seeded = before.seeded;
        }
        m_history = history;
        save(); // the document waiting to be written follows the records back
        return;
    }
    if (visit)
        Q_EMIT visited(*visit);
}
