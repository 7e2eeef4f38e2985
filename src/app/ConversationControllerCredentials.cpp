// A key the interpreter asked for: saved among the account's keys (never in the conversation), or the
// watcher of this computer offered instead.

#include "app/ConversationController.h"

#include "api/ApiClient.h"
#include "app/AccountController.h"
#include "app/AppModel.h"
#include "sitevisits/SiteVisitsService.h"

void ConversationController::clearCredentialRequest()
{
    if (!m_pendingCredential && !m_credentialAlternative && !m_credentialStatus)
        return;
    m_pendingCredential.reset();
    m_credentialAlternative.reset();
    m_credentialStatus.reset();
    Q_EMIT credentialChanged();
}

void ConversationController::saveRequestedCredential(const QString &text)
{
    if (m_isSavingCredential || m_isInterpreting || !m_pendingCredential || !m_pendingCredential->isSupported())
        return;
    const std::optional<QString> key = m_pendingCredential->value(text);
    if (!key)
        return;
    const CredentialRequest request = *m_pendingCredential;
    const quint64 chat = m_chatGeneration;
    const std::stop_token session = m_sessionTasks.token();
    m_isSavingCredential = true;
    m_credentialStatus.reset();
    Q_EMIT credentialChanged();
    const QString value = *key;
    m_app.account().keyTask().start([this, request, value, chat, session](std::stop_token token) {
        return saveCredentialTask(request, value, chat, session, token);
    }, "app", "saving a requested key");
}

QCoro::Task<void> ConversationController::saveCredentialTask(CredentialRequest request, QString value, quint64 chat,
                                                             std::stop_token session, std::stop_token token)
{
    // The task lives in the account's slot, which outlives this controller, and it clears the saving
    // flag even when the session ended or a newer key's task stopped it.
    QPointer<ConversationController> self(this);
    bool saved = false;
    try {
        co_await m_app.api().setSecret(request.name, std::move(value), request.allowedOrigin, token);
        saved = true;
    } catch (const std::exception &) {
        // The server's own words are not shown: they might quote what was sent.
    }
    if (!self)
        co_return;
    const auto current = [&] { return !token.stop_requested() && !session.stop_requested() && m_chatGeneration == chat; };
    if (saved && !token.stop_requested() && !session.stop_requested()) {
        try {
            const QList<UserSecret> keys = co_await m_app.api().secrets(token);
            if (!session.stop_requested() && !token.stop_requested())
                m_app.account().setSecrets(keys);
        } catch (const std::exception &) {
            // the list is reloaded with the next refresh
        }
        if (!self)
            co_return;
        if (current() && m_pendingCredential == request) {
            clearCredentialRequest();
            const QString followUp = tr("The requested credential was saved. Continue setting up the watcher.");
            if (!beginTurn(followUp))
                appendAppLine(tr("The credential was saved, but I could not continue the setup now. Ask again once saved "
                                   "data is available."));
        }
    } else if (!saved && current()) {
        m_credentialStatus = tr("Could not save the credential. It was not sent to chat; please try again.");
    }
    m_isSavingCredential = false;
    Q_EMIT credentialChanged();
}

void ConversationController::useCredentialAlternative()
{
    if (m_isSavingCredential || !m_credentialAlternative || !m_credentialAlternative->localMatch)
        return;
    const SiteVisitRequest alternative = *m_credentialAlternative;
    if (!m_focusedSiteVisitID) {
        if (!m_app.siteVisits().watch(alternative, true)) {
            m_credentialStatus = m_app.siteVisits().storageError().value_or(
                tr("Could not save the watcher on this computer. Please try again."));
            Q_EMIT credentialChanged();
            return;
        }
    } else {
        m_app.siteVisits().update(*m_focusedSiteVisitID, alternative);
        startRefresh(false);
    }
    if (const std::optional<QString> error = m_app.siteVisits().storageError()) {
        m_credentialStatus = error;
        Q_EMIT credentialChanged();
        return;
    }
    clearCredentialRequest();
    appendAppLine(tr("I will watch the page on this computer. Keep the computer, Tollbeck and the page open."));
    settleChat();
}
