// What the watcher list needs of the conversation and of the store of this computer's watchers: the rows
// name a watcher by its identifier, the conversation takes its record; a removed server watcher takes
// the conversation's offer to undo its creation with it.

#include "app/ConversationController.h"

#include "app/AppModel.h"
#include "sitevisits/SiteVisitsService.h"
#include "companions/PrivateChatsService.h"

void ConversationController::openLocalConversation(const QUuid &siteVisitID)
{
    for (const SiteVisitsService::Record &record : m_app.siteVisits().records()) {
        if (record.id == siteVisitID) {
            talkAbout(record);
            return;
        }
    }
}

void ConversationController::togglePrivateConversationOf(const QUuid &privateID)
{
    for (const PrivateChatsService::Record &record : m_app.privateChats().records()) {
        if (record.id == privateID) {
            togglePrivateConversation(record);
            return;
        }
    }
    // A record that is gone can still have its conversation closed.
    if (m_focusedPrivateID == privateID)
        closeCurrentConversation();
}

void ConversationController::forgetUndoableListener(const QString &ruleId)
{
    if (m_undoableListenerId == ruleId)
        m_undoableListenerId.reset();
}
