// What the mirror of this computer's watchers on the server needs of the store beyond its single-watcher
// operations.

#include "sitevisits/SiteVisitCenter.h"

void SiteVisitCenter::linkSent(const QUuid &id, const QString &ruleId, const QString &revision, const QString &origin,
                               const SiteVisitRequest &sent, bool sentActive)
{
    SiteVisitRecord *record = find(id);
    if (!record)
        return;
    record->serverRuleId = ruleId;
    record->serverRevision = revision;
    record->serverOrigin = origin;
    record->dirty = record->request != sent || record->active != sentActive;
    save();
}
