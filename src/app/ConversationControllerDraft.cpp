// The conversation as the account's draft: every change of its lines is saved while no server watcher
// is focused, and connecting reads it back.

#include "app/ConversationController.h"

#include "account/ProtectedStorageError.h"
#include "api/ApiError.h"
#include "app/AppErrors.h"
#include "app/AppModel.h"
#include "app/SessionController.h"
#include "companions/PrivateChatsService.h"
#include "platform/Log.h"
#include "platform/Notify.h"

namespace {

QCoro::Task<void> saveDraft(QPointer<ConversationController> self, AppModel::WriteSaved write, QString text, QString key,
                            std::function<void()> onFailure)
{
    const bool saved = co_await write(std::move(text), std::move(key));
    if (!saved && self)
        onFailure();
}

} // namespace

void ConversationController::setTranscript(QList<ChatTurn> transcript)
{
    if (m_transcript != transcript) {
        m_transcript = std::move(transcript);
        Q_EMIT transcriptChanged();
    }

    // The change hook, also for an equal list: the open conversation is the account's draft while no
    // server watcher is focused. The writes go through the one storage worker in order, so the last
    // write is the newest list.
    if (!m_draftStorageReady || !m_draftAccountId || m_focused)
        return;
    Json turns = Json::array();
    for (const ChatTurn &turn : std::as_const(m_transcript))
        turns.push_back(toJson(turn));
    QPointer<ConversationController> self(this);
    const QString account = *m_draftAccountId;
    detach(saveDraft(self, m_app.writeSaved(), QString::fromUtf8(json::dump(turns)), QStringLiteral("draft:") + account,
                     [self, account] {
                         // A refusal for an account that is no longer the draft's changes nothing.
                         if (self->m_draftAccountId != account || !self->m_draftStorageReady)
                             return;
                         self->m_draftStorageReady = false;
                         self->m_app.session().showProtectedStorageError(ProtectedStorageError::unavailable());
                     }),
           "app", "saving the draft conversation");
}

void ConversationController::restorePendingPrivateChat()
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

    const std::optional<PrivateChatRequest> request = m_app.privateChats().parse(lastTurn.text, context);
    std::optional<QUuid> focusedID;
    if (request) {
        for (const PrivateChatsService::Record &record : m_app.privateChats().records()) {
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
    assignAndNotify(this, m_privateChatRequest, request && !focusedID ? request : std::optional<PrivateChatRequest>(),
                    &ConversationController::privateChatRequestChanged);
}

QCoro::Task<void> ConversationController::restoreDraft(QString account, bool force)
{
    if (!force && m_draftAccountId == account && m_draftStorageReady)
        co_return;
    QPointer<ConversationController> self(this);
    m_draftStorageReady = false;
    if (m_draftAccountId != account)
        m_siteVisitLines.clear();
    m_draftAccountId = account;
    const bool hadFocus = m_focused || m_focusedSiteVisitID;
    m_focused.reset();
    m_focusedSiteVisitID.reset();
    if (hadFocus)
        Q_EMIT focusChanged();
    m_contextAnchor = 0;
    setTranscript({});

    const QString key = QStringLiteral("draft:") + account;
    const ProtectedKeychainStore::ReadResult saved = co_await m_app.readSaved()(key);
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
        const bool kept = co_await m_app.writeSaved()(saved.text(), draftBackupKeyPrefix + account);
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
