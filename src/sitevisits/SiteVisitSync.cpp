// What the mirror of this computer's watchers on the server needs of the store beyond its single-watcher
// operations.

#include "sitevisits/SiteVisitCenter.h"

void SiteVisitCenter::linkSent(const QUuid &id, const QString &ruleId, const QString &revision, const QString &origin,
                               const SiteVisitRequest &sent, bool sentActive)
{
    const SiteVisitRecord *record = find(id);
    if (!record)
        return;
    const bool editedMeanwhile = record->request != sent || record->active != sentActive;
    linkServer(id, ruleId, revision, origin);
    if (editedMeanwhile) {
        find(id)->dirty = true;
        save();
    }
}
