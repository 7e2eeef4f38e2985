// Operations of the model that belong to later work (the conversation, the account views, the alert
// intake, the watchers of this computer, kept pages). Each is the least the core needs until that work
// brings its own definition and removes it from here.

#include "app/AppModel.h"

#include "alerts/OverlayController.h"

// Kept pages: no page is kept, so no watcher's sign-in can have ended.
void AppModel::askForSignIn(const QList<Monitor> &)
{
}

// The conversation: watchers' saved conversations are not opened yet, so none is loaded again.
void AppModel::loadConversation(const Monitor &)
{
}

// The conversation: closes whatever conversation is open.
bool AppModel::closeCurrentConversation()
{
    const bool hadFocus = m_focused || m_focusedPrivateID || m_focusedSiteVisitID;
    m_focused.reset();
    m_focusedPrivateID.reset();
    m_focusedSiteVisitID.reset();
    if (hadFocus)
        Q_EMIT focusChanged();
    ++m_chatGeneration;
    m_chatTask.cancel();
    m_settleTask.cancel();
    m_conversationTask.cancel();
    m_isInterpreting = false;
    return true;
}

// Watchers of this computer: none run here yet, so there is nothing to reconcile with the server.
void AppModel::syncDeviceWatchers(const QList<Monitor> &)
{
}
