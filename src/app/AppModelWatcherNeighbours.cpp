// What the watcher list needs of the conversation and of the store of this computer's watchers: the rows
// name a watcher by its identifier, the conversation takes its record; a removed server watcher takes
// the conversation's offer to undo its creation with it.

#include "app/AppModel.h"

#include "sitevisits/SiteVisitsService.h"
#include "companions/PrivateChatsService.h"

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

void AppModel::forgetUndoableListener(const QString &ruleId)
{
    if (m_undoableListenerId == ruleId)
        m_undoableListenerId.reset();
}
