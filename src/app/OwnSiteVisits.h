#pragma once

#include "app/AppModel.h"
#include "sitevisits/SiteVisitCenter.h"

#include <memory>

class Clock;

// The program's own site-visit centre: its documents kept under protected keys through the model's reads
// and writes. One that watches the pages open on this computer also reads through this computer's readers,
// asks for the accessibility permission, and offers the step that lets browsers show their pages once a
// watcher of sites is active.
namespace OwnSiteVisits {

std::unique_ptr<SiteVisitCenter> make(AppModel::ReadSaved read, AppModel::WriteSaved write, Clock &clock, bool poll = false);

} // namespace OwnSiteVisits
