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

// Account connections: stops a running authorisation and forgets the offer.
void AppModel::cancelAccountAuthorization()
{
    m_authorizationTask.cancel();
    const bool changed = m_pendingAuthorization || m_authorizationStatus || m_isAuthorizing;
    m_pendingAuthorization.reset();
    m_authorizationStatus.reset();
    m_isAuthorizing = false;
    if (changed)
        Q_EMIT accountChanged();
}

// Watchers of this computer: none run here yet, so there is nothing to reconcile with the server.
void AppModel::syncDeviceWatchers(const QList<Monitor> &)
{
}

// Plans and usage: loaded by the account views' own work.
QCoro::Task<void> AppModel::refreshPlan()
{
    co_return;
}

// Alert receipts: not reported yet.
void AppModel::reportTelemetry(const Alert &, const QString &)
{
}
