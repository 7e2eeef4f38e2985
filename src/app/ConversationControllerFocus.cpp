// Opening, switching, closing and copying conversations.

#include "app/ConversationController.h"

#include "api/ApiClient.h"
#include "app/AppErrors.h"
#include "app/AppModel.h"
#include "app/ConversationTranscript.h"
#include "sitevisits/SiteVisitsService.h"
#include "companions/PrivateChatsService.h"
#include "platform/Notify.h"
#include "platform/Tasks.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// A change of the private conversations that nobody waits for: the centre shows its failure itself.
template<typename T>
QCoro::Task<void> unawaited(QCoro::Task<T> change)
{
    co_await std::move(change);
}

ChatTurn lineOf(const ConversationTurn &turn)
{
    return ChatTurn{QUuid::createUuid(), turn.speaker, turn.text, turn.exchangeId};
}

ChatTurn lineOf(const PrivateChatsService::Message &message)
{
    return ChatTurn{QUuid::createUuid(), message.fromPerson ? ChatTurn::Speaker::person : ChatTurn::Speaker::app, message.text,
                    message.exchangeId};
}

} // namespace

bool ConversationController::closeCurrentConversation()
{
    return closeConversationThen({});
}

bool ConversationController::closeConversationThen(std::function<void()> next)
{
    if (m_focusedPrivateID) {
        // The record may have been removed while its conversation was open: there is nothing left to
        // keep the lines in, and the conversation closes.
        bool listed = false;
        for (const PrivateChatsService::Record &record : m_app.privateChats().records())
            listed = listed || record.id == *m_focusedPrivateID;
        if (listed) {
            // A close already waits for these lines to be stored.
            if (m_keepingPrivateLines)
                return false;
            QList<PrivateChatsService::Message> messages;
            for (const ChatTurn &turn : std::as_const(m_transcript))
                messages.append({turn.speaker == ChatTurn::Speaker::person, turn.text, turn.exchangeId});
            m_keepingPrivateLines = true;
            const auto closed = std::make_shared<bool>(false);
            detach(keepPrivateLinesThenClose(*m_focusedPrivateID, std::move(messages), m_chatGeneration, m_transcript,
                                             std::move(next), closed),
                   "app", "keeping a private conversation");
            // The centre may have answered at once.
            return *closed;
        }
    }
    clearConversation();
    if (next)
        next();
    return true;
}

QCoro::Task<void> ConversationController::keepPrivateLinesThenClose(QUuid id, QList<PrivateChatsService::Message> messages,
                                                                    quint64 generation, QList<ChatTurn> lines,
                                                                    std::function<void()> next, std::shared_ptr<bool> closed)
{
    QPointer<ConversationController> self(this);
    auto saving = m_app.privateChats().saveConversation(std::move(messages), id);
    const bool kept = co_await saving;
    if (!self)
        co_return;
    m_keepingPrivateLines = false;
    // Refused, the lines stay on screen beside the centre's storage error; a conversation that changed
    // while they were stored (a new line, a sign-out, another close) is left as it is now.
    if (!kept || m_focusedPrivateID != id || m_chatGeneration != generation || m_transcript != lines)
        co_return;
    clearConversation();
    *closed = true;
    if (next)
        next();
}

void ConversationController::clearConversation()
{
    // Each message of a watcher's conversation shows again, as typed, when it reopens.
    if (m_focusedSiteVisitID) {
        const QList<ChatTurn> lines = m_transcript.mid(std::min<qsizetype>(m_contextAnchor, m_transcript.size()));
        if (!lines.isEmpty())
            m_siteVisitLines.insert(*m_focusedSiteVisitID, lines);
    }
    const bool focusChanges = m_focused || m_focusedPrivateID || m_focusedSiteVisitID;
    m_focusedPrivateID.reset();
    m_focusedSiteVisitID.reset();
    ++m_chatGeneration;
    m_chatTask.cancel();
    m_isInterpreting = false;
    m_settleTask.cancel();
    m_conversationTask.cancel();
    m_focused.reset();
    if (focusChanges)
        Q_EMIT focusChanged();
    m_contextAnchor = 0;
    setTranscript({});
    m_conversationStatus.reset();
    m_isLoadingConversation = false;
    m_undoableListenerId.reset();
    m_hookToShow.reset();
    Q_EMIT conversationChanged();
    assignAndNotify(this, m_privateChatRequest, std::optional<PrivateChatRequest>(), &ConversationController::privateChatRequestChanged);
    clearCredentialRequest();
}

void ConversationController::focus(const std::optional<Monitor> &monitor)
{
    if ((!m_focused && !monitor) || (m_focused && monitor && m_focused->rule.id == monitor->rule.id))
        return;
    m_conversationTask.cancel();
    closeConversationThen([this, monitor] { openServerConversation(monitor); });
}

void ConversationController::openServerConversation(const std::optional<Monitor> &monitor)
{
    m_focused = monitor;
    Q_EMIT focusChanged();
    m_undoableListenerId.reset();
    m_contextAnchor = 0;
    setTranscript({});
    m_conversationStatus.reset();
    m_isLoadingConversation = false;
    Q_EMIT conversationChanged();
    if (monitor)
        loadConversation(*monitor);
}

void ConversationController::loadConversation(const Monitor &monitor)
{
    m_isLoadingConversation = true;
    m_conversationStatus.reset();
    Q_EMIT conversationChanged();
    const QString ruleId = monitor.rule.id;
    m_conversationTask.start([this, ruleId](std::stop_token token) { return loadConversationTask(ruleId, token); }, "app",
                             "loading a watcher's conversation");
}

QCoro::Task<void> ConversationController::loadConversationTask(QString ruleId, std::stop_token token)
{
    std::optional<QList<ConversationTurn>> turns;
    std::optional<QString> failure;
    try {
        turns = co_await m_app.api().conversation(ruleId, token);
    } catch (const CancelledError &) {
        co_return;
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    // The slot's token also stops when the session ends or the controller goes.
    if (token.stop_requested())
        co_return;
    if (!m_focused || m_focused->rule.id != ruleId)
        co_return; // the focus moved on; whoever moved it owns the flags
    if (turns) {
        QList<ChatTurn> lines;
        for (const ConversationTurn &turn : std::as_const(*turns))
            lines.append(lineOf(turn));
        // Lines added while the history loaded (a failed removal, a message sent) come after it.
        lines.append(m_transcript);
        m_contextAnchor = 0;
        setTranscript(lines);
        if (lines.isEmpty())
            m_conversationStatus = tr("No earlier messages were saved for this watcher.");
        else
            m_conversationStatus.reset();
    } else {
        m_conversationStatus = failure;
    }
    m_isLoadingConversation = false;
    Q_EMIT conversationChanged();
}

void ConversationController::followReloadedWatchers(const QList<Monitor> &fetched, bool reloadFocused)
{
    if (!m_focused)
        return;
    const Monitor previous = *m_focused;
    std::optional<Monitor> current;
    for (const Monitor &monitor : fetched) {
        if (monitor.rule.id == previous.rule.id) {
            current = monitor;
            break;
        }
    }
    assignAndNotify(this, m_focused, current, &ConversationController::focusChanged);
    if (current && (reloadFocused || current->rule.updatedAt != previous.rule.updatedAt))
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

void ConversationController::talkAbout(const SiteVisitsService::Record &record)
{
    if (m_focusedSiteVisitID == record.id) {
        closeCurrentConversation();
        return;
    }
    closeConversationThen([this, record] { openSiteVisitConversation(record); });
}

void ConversationController::openSiteVisitConversation(const SiteVisitsService::Record &record)
{
    m_focusedSiteVisitID = record.id;
    Q_EMIT focusChanged();
    if (const auto kept = m_siteVisitLines.constFind(record.id); kept != m_siteVisitLines.cend()) {
        setTranscript(*kept);
        return;
    }
    QList<ChatTurn> lines;
    if (record.request.semanticRequest)
        lines.append(ChatTurn{QUuid::createUuid(), ChatTurn::Speaker::person, *record.request.semanticRequest, std::nullopt});
    setTranscript(lines);
    appendAppLine(tr("Watching %1 on this computer. If you want to narrow the subject or sources, just ask.")
                      .arg(record.label));
}

void ConversationController::togglePrivateConversation(const PrivateChatsService::Record &record)
{
    if (m_focusedPrivateID == record.id) {
        closeCurrentConversation();
        return;
    }
    closeConversationThen([this, record] { openPrivateConversation(record); });
}

void ConversationController::openPrivateConversation(const PrivateChatsService::Record &record)
{
    m_focusedPrivateID = record.id;
    Q_EMIT focusChanged();
    m_contextAnchor = 0;
    if (record.conversation) {
        QList<ChatTurn> lines;
        for (const PrivateChatsService::Message &message : *record.conversation)
            lines.append(lineOf(message));
        setTranscript(lines);
    } else {
        const QString &word = record.request.word;
        const QString &address = record.request.url;
        setTranscript({ChatTurn{QUuid::createUuid(), ChatTurn::Speaker::app,
                                tr("Watching %2 for “%1”.").arg(word, address), std::nullopt}});
    }
}

void ConversationController::authorizePrivateChat()
{
    if (!m_privateChatRequest)
        return;
    detach(unawaited(m_app.privateChats().authorize(*m_privateChatRequest)), "app", "authorizing a private conversation");
    assignAndNotify(this, m_privateChatRequest, std::optional<PrivateChatRequest>(), &ConversationController::privateChatRequestChanged);
}

void ConversationController::copyTranscript()
{
    QList<TranscriptLine> lines;
    for (const ChatTurn &turn : std::as_const(m_transcript))
        lines.append({turn.speaker == ChatTurn::Speaker::person, turn.text});
    std::optional<QString> title;
    if (m_focused)
        title = QStringLiteral("Conversation with “") + m_focused->rule.name + QStringLiteral("”");
    const QString text = ConversationTranscript::plainText(lines, title);
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text);
}
