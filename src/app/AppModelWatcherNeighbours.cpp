// What the watcher list needs of the conversation and of the store of this computer's watchers. Each is
// the least the rows need until that work brings its own operation; then these call it.

#include "app/AppModel.h"

#include "api/ApiClient.h"
#include "app/AppErrors.h"
#include "app/SiteVisitsService.h"
#include "platform/Log.h"
#include "platform/Tasks.h"

void AppModel::openServerConversation(const std::optional<Monitor> &monitor)
{
    if (!monitor) {
        closeCurrentConversation();
        return;
    }
    m_focusedPrivateID.reset();
    m_focusedSiteVisitID.reset();
    m_focused = monitor;
    Q_EMIT focusChanged();
    loadConversation(*monitor);
}

void AppModel::openLocalConversation(const QUuid &siteVisitID)
{
    m_focused.reset();
    m_focusedPrivateID.reset();
    m_focusedSiteVisitID = siteVisitID;
    Q_EMIT focusChanged();
}

void AppModel::togglePrivateConversationOf(const QUuid &privateID)
{
    if (m_focusedPrivateID == privateID) {
        closeCurrentConversation();
        return;
    }
    m_focused.reset();
    m_focusedSiteVisitID.reset();
    m_focusedPrivateID = privateID;
    Q_EMIT focusChanged();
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
