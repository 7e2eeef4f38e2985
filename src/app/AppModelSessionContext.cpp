// What the session asks of the conversation: stopping its work, restoring the account's draft and
// choices on connecting, following the focused watcher through a reload, and forgetting the account's
// conversation at sign-out.

#include "app/AppModel.h"

#include "account/ProtectedStorageError.h"
#include "app/AppErrors.h"
#include "app/SessionController.h"
#include "companions/PrivateChatsService.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

namespace {

bool sameModels(const std::optional<CurrentUser::IntentModels> &a, const std::optional<CurrentUser::IntentModels> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->fast == b->fast && a->smart == b->smart && a->reasoningEffort == b->reasoningEffort && a->navigation == b->navigation
        && a->navigationThinking == b->navigationThinking;
}

} // namespace

void AppModel::showProtectedStorageError(const ProtectedStorageError &error)
{
    m_draftStorageReady = false;
    m_chatTask.cancel();
    m_isInterpreting = false;
    m_session->showProtectedStorageError(error);
}

void AppModel::cancelConversationWork()
{
    ++m_chatGeneration;
    m_chatTask.cancel();
    m_conversationTask.cancel();
}

void AppModel::suspendConversation()
{
    m_draftStorageReady = false;
    cancelConversationWork();
    m_isInterpreting = false;
}

void AppModel::restorePendingPrivateChat()
{
    qsizetype last = -1;
    for (qsizetype i = m_transcript.size() - 1; i >= 0; --i) {
        if (m_transcript[i].speaker == ChatTurn::Speaker::person) {
            last = i;
            break;
        }
    }
    if (last < 0)
        return;
    const ChatTurn lastTurn = m_transcript[last];
    QStringList context;
    for (const ChatTurn &turn : std::as_const(m_transcript)) {
        if (turn.speaker == ChatTurn::Speaker::person && turn.id != lastTurn.id)
            context.append(turn.text);
    }
    while (context.size() > 3)
        context.removeFirst();

    const std::optional<PrivateChatRequest> request = m_privateChats->parse(lastTurn.text, context);
    std::optional<QUuid> focusedID;
    if (request) {
        for (const PrivateChatsService::Record &record : m_privateChats->records()) {
            if (record.request == *request) {
                focusedID = record.id;
                break;
            }
        }
    }
    if (m_focusedPrivateID != focusedID) {
        m_focusedPrivateID = focusedID;
        Q_EMIT focusChanged();
    }
    assign(m_privateChatRequest, request && !focusedID ? request : std::optional<PrivateChatRequest>(),
           &AppModel::privateChatRequestChanged);
}

QCoro::Task<void> AppModel::restoreDraft(QString account, bool force)
{
    if (!force && m_draftAccountId == account && m_draftStorageReady)
        co_return;
    QPointer<AppModel> self(this);
    m_draftStorageReady = false;
    m_draftAccountId = account;
    const bool hadFocus = m_focused || m_focusedSiteVisitID;
    m_focused.reset();
    m_focusedSiteVisitID.reset();
    if (hadFocus)
        Q_EMIT focusChanged();
    m_contextAnchor = 0;
    setTranscript({});

    const QString key = QStringLiteral("draft:") + account;
    const ProtectedKeychainStore::ReadResult saved = co_await m_readSaved(key);
    if (!self)
        throw CancelledError();
    if (saved.isUnavailable())
        throw ProtectedStorageError::unavailable();

    QList<ChatTurn> turns;
    bool unreadable = false;
    if (saved.isValue()) {
        try {
            turns = json::decode<QList<ChatTurn>>(json::parse(saved.text().toUtf8()));
        } catch (const DecodeError &error) {
            // The reason may quote the user's own words: only where it failed is public.
            HKW_ERROR("app") << "saved draft unreadable, kept aside; at"
                             << (error.path().empty() ? QStringLiteral("(top)") : QString::fromStdString(error.path()))
                             << Log::priv(QString::fromStdString(error.reason()));
            unreadable = true;
        }
    }
    if (unreadable) {
        // A draft that cannot be read must not keep the account from connecting: keep its text aside
        // under its own key and start with an empty conversation.
        const bool kept = co_await m_writeSaved(saved.text(), draftBackupKeyPrefix + account);
        if (!self)
            throw CancelledError();
        if (!kept)
            throw ProtectedStorageError::unavailable();
        turns.clear();
    }

    QList<ChatTurn> kept;
    for (const ChatTurn &turn : std::as_const(turns)) {
        if (turn.speaker == ChatTurn::Speaker::app && turn.text == QStringLiteral("Iniciando monitoramento…"))
            continue;
        kept.append(turn);
    }
    m_contextAnchor = 0;
    setTranscript(kept);
    m_contextAnchor = int(kept.size());
    m_draftStorageReady = true;
    Q_EMIT conversationChanged();
}

void AppModel::selectModels(const QString &account, const std::optional<CurrentUser::IntentModels> &models)
{
    if (!sameModels(m_configuredModels, models)) {
        m_configuredModels = models;
        Q_EMIT modelChoiceChanged();
    }

    const QVariant storedTier = UserDefaults::standard().value(modelTierKeyPrefix + account);
    ModelTier tier = storedTier.typeId() == QMetaType::QString && storedTier.toString() == QLatin1String("smart") ? ModelTier::smart
                                                                                                                   : ModelTier::fast;
    if (!availableModels().contains(tier))
        tier = ModelTier::fast;
    assign(m_modelTier, tier, &AppModel::modelChoiceChanged);
}

void AppModel::followFocusedMonitor(const Monitor &previous, const QList<Monitor> &fetched, bool reloadFocusedConversation)
{
    std::optional<Monitor> current;
    for (const Monitor &monitor : fetched) {
        if (monitor.rule.id == previous.rule.id) {
            current = monitor;
            break;
        }
    }
    assign(m_focused, current, &AppModel::focusChanged);
    if (current && (reloadFocusedConversation || current->rule.updatedAt != previous.rule.updatedAt))
        loadConversation(*current);
    if (!current) {
        m_conversationTask.cancel();
        m_contextAnchor = 0;
        setTranscript({});
        m_conversationStatus.reset();
        m_isLoadingConversation = false;
        Q_EMIT conversationChanged();
    }
}

void AppModel::forgetDraftAccount()
{
    m_draftAccountId.reset();
    m_draftStorageReady = false;
}

void AppModel::clearPrivateChatRequest()
{
    assign(m_privateChatRequest, std::optional<PrivateChatRequest>(), &AppModel::privateChatRequestChanged);
}

void AppModel::resetModelChoice()
{
    const bool modelChoiceChanges = m_configuredModels || m_modelTier != ModelTier::fast;
    m_configuredModels.reset();
    m_modelTier = ModelTier::fast;
    if (modelChoiceChanges)
        Q_EMIT modelChoiceChanged();
}

void AppModel::clearConversationAtSignOut()
{
    const bool conversationChanges = m_contextAnchor != 0 || m_conversationStatus || m_isLoadingConversation || m_undoableListenerId;
    m_contextAnchor = 0;
    setTranscript({});
    m_conversationStatus.reset();
    m_isLoadingConversation = false;
    m_undoableListenerId.reset();
    if (conversationChanges)
        Q_EMIT conversationChanged();

    const bool focusChanges = m_focused || m_focusedPrivateID || m_focusedSiteVisitID;
    m_focused.reset();
    m_focusedPrivateID.reset();
    m_focusedSiteVisitID.reset();
    if (focusChanges)
        Q_EMIT focusChanged();
}

void AppModel::clearSignedOutAccount()
{
    const bool changed = m_pendingCredential || m_credentialAlternative || m_credentialStatus || m_hookToShow;
    m_pendingCredential.reset();
    m_credentialAlternative.reset();
    m_credentialStatus.reset();
    m_hookToShow.reset();
    if (changed)
        Q_EMIT credentialChanged();
    m_isInterpreting = false;
}
