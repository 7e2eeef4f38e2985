// Content watching: the per-page content tasks of content and image watchers, and visual sampling.

#include "sitevisits/SiteVisitCenter.h"

void SiteVisitCenter::observeContents(const SiteVisitRecord &watcher, const QList<OpenPage> &pages)
{
    Q_UNUSED(watcher);
    Q_UNUSED(pages);
}

void SiteVisitCenter::sampleVisualContent()
{
}
