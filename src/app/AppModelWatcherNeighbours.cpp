// What the watcher list needs of the conversation and of the store of this computer's watchers: the rows
// name a watcher by its identifier, the conversation takes its record.

#include "app/AppModel.h"

#include "api/ApiClient.h"
#include "app/AppErrors.h"
#include "app/PrivateChatsService.h"
#include "app/SiteVisitsService.h"
#include "platform/Log.h"
#include "platform/Tasks.h"

void AppModel::openLocalConversation(const QUuid &siteVisitID)
{
    for (const SiteVisitsService::Record &record : m_siteVisits->records()) {
        if (record.id == siteVisitID) {
            talkAbout(record);
            return;
        }
    }
}

void AppModel::togglePrivateConversationOf(const QUuid &privateID)
{
    for (const PrivateChatsService::Record &record : m_privateChats->records()) {
        if (record.id == privateID) {
            togglePrivateConversation(record);
            return;
        }
    }
    // A record that is gone can still have its conversation closed.
    if (m_focusedPrivateID == privateID)
        closeCurrentConversation();
}

namespace {

QCoro::Task<void> deleteMirroredRule(QPointer<AppModel> self, QString ruleId)
{
    if (!self)
        co_return;
    try {
        co_await self->api().deleteListener(ruleId);
    } catch (const std::exception &error) {
        HKW_WARN("app") << "deleting the server rule of a watcher of this computer failed:" << Log::priv(describeError(error));
    }
}

} // namespace

void AppModel::removeLocalWatcher(const QUuid &siteVisitID)
{
    std::optional<QString> ruleId;
    for (const SiteVisitsService::Record &record : m_siteVisits->records()) {
        if (record.id == siteVisitID)
            ruleId = record.serverRuleId;
    }
    m_siteVisits->remove(siteVisitID);
    if (ruleId)
        detach(deleteMirroredRule(QPointer<AppModel>(this), *ruleId), "app", "deleting a mirrored rule");
}

void AppModel::pushLocalWatcherChanges()
{
    detach(refreshMonitors(false, false), "app", "pushing this computer's watchers");
}
