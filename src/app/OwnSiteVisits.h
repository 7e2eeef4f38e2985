#pragma once

#include "app/AppModel.h"
#include "sitevisits/SiteVisitCenter.h"

#include <memory>

class Clock;

// The program's own site-visit centre: its documents kept under protected keys through the model's reads
// and writes. One that watches the pages open on this computer also reads through this computer's readers,
// tells which browsers hide their pages from the watchers they concern, and offers the step that lets
// browsers show their pages once a watcher is active.
namespace OwnSiteVisits {

std::unique_ptr<SiteVisitCenter> make(AppModel::ReadSaved read, AppModel::WriteSaved write, Clock &clock, bool poll = false);

} // namespace OwnSiteVisits
