// The conversation turn: the person's line, then the volume road, a refinement of the focused server
// watcher, or the interpreter.

#include "app/ConversationController.h"

#include "api/ApiClient.h"
#include "app/AccountController.h"
#include "app/AppErrors.h"
#include "app/AppModel.h"
#include "app/Diagnostics.h"
#include "sitevisits/SiteVisitsService.h"
#include "app/SessionController.h"
#include "app/VolumeCommand.h"
#include "platform/Text.h"
#include "platform/Notify.h"

namespace {

// Texts of the context and chat lists are cut to this many characters.
constexpr int refinementLineLength = 1990;

// The person's lines of the current request, the first and the last eleven when there are more.
QStringList recentContext(const QList<ChatTurn> &lines)
{
    QStringList texts;
    for (const ChatTurn &line : lines) {
        if (line.speaker == ChatTurn::Speaker::person)
            texts.append(line.text);
    }
    if (texts.size() > 12)
        texts = QStringList{texts.first()} + texts.mid(texts.size() - 11);
    return texts;
}

QList<ChatLine> recentChat(const QList<ChatTurn> &lines)
{
    QList<std::pair<bool, QString>> pairs;
    for (const ChatTurn &line : lines)
        pairs.append({line.speaker == ChatTurn::Speaker::person, line.text});
    return ChatLine::chat(pairs, 30);
}

} // namespace

void ConversationController::ask(const QString &text)
{
    beginTurn(text);
}

bool ConversationController::beginTurn(const QString &text)
{
    if (Text::trimmed(text).isEmpty() || m_isInterpreting || !m_draftStorageReady || m_app.session().protectedStorageError())
        return false;
    m_app.account().cancelAccountAuthorization();

    Turn turn;
    turn.generation = ++m_chatGeneration;
    turn.exchangeId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    turn.message = text;
    appendLine(ChatTurn{QUuid::createUuid(), ChatTurn::Speaker::person, text, turn.exchangeId});
    m_undoableListenerId.reset();
    m_hookToShow.reset();
    m_isInterpreting = true;
    Q_EMIT conversationChanged();
    m_app.diagnostics().record(QStringLiteral("setup_started"),
                          m_focusedSiteVisitID ? std::optional<QString>(m_focusedSiteVisitID->toString(QUuid::WithoutBraces).toUpper())
                                               : std::nullopt);
    assignAndNotify(this, m_privateChatRequest, std::optional<PrivateChatRequest>(), &ConversationController::privateChatRequestChanged);
    clearCredentialRequest();
    turn.focused = m_focused;
    turn.focusedSiteVisit = m_focusedSiteVisitID;

    m_chatTask.start([this, turn](std::stop_token token) { return runTurn(turn, token); }, "app", "a conversation turn");
    return true;
}

bool ConversationController::Turn::stale(const ConversationController *conversation, const std::stop_token &token) const
{
    // The chat task's token also stops when the session ends and when the controller goes.
    return token.stop_requested() || conversation->m_chatGeneration != generation;
}

QCoro::Task<void> ConversationController::runTurn(Turn turn, std::stop_token token)
{
    QPointer<ConversationController> self(this);
    std::optional<QString> failure;
    try {
        if (turn.focused) {
            co_await refine(turn, token);
        } else {
            std::optional<SiteVisitsService::Record> record;
            if (turn.focusedSiteVisit) {
                for (const SiteVisitsService::Record &candidate : m_app.siteVisits().records()) {
                    if (candidate.id == *turn.focusedSiteVisit)
                        record = candidate;
                }
            }
            const double current = record ? record->request.volume.value_or(1.0) : 1.0;
            const std::optional<double> volume = record ? VolumeCommand::read(turn.message, current) : std::nullopt;
            if (volume)
                changeVolume(turn, *record, current, *volume);
            else
                co_await interpret(turn, token);
        }
    } catch (const CancelledError &) {
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    if (!self)
        co_return;
    if (failure && !turn.stale(this, token))
        appendAppLine(*failure);
    if (m_chatGeneration == turn.generation) {
        m_isInterpreting = false;
        Q_EMIT conversationChanged();
    }
}

void ConversationController::changeVolume(const Turn &turn, const SiteVisitsService::Record &record, double current, double volume)
{
    // Nothing waited since the record was read: it is still listed.
    const double next = std::clamp(volume, 0.0, 1.0);
    m_app.siteVisits().restyle(record.id, std::nullopt, std::nullopt, std::nullopt, std::nullopt, next);
    m_app.session().startBackgroundRefresh();
    appendAppLine(VolumeCommand::describe(current, next), turn.exchangeId);
}

QCoro::Task<void> ConversationController::refine(Turn turn, std::stop_token token)
{
    QStringList context;
    const qsizetype end = m_transcript.size() - 1; // without the person line of this turn
    for (qsizetype i = std::max<qsizetype>(0, end - 4); i < end; ++i) {
        const ChatTurn &line = m_transcript[i];
        context.append((line.speaker == ChatTurn::Speaker::person ? QStringLiteral("User: ") : QStringLiteral("App: "))
                       + line.text.left(refinementLineLength));
    }
    const QString reply = co_await m_app.api().refineListener(turn.focused->rule.id, turn.message, turn.exchangeId, m_modelTier,
                                                              context, token);
    if (turn.stale(this, token))
        co_return;
    appendAppLine(reply, turn.exchangeId);
    co_await m_app.session().refreshMonitors(true, false);
}

QCoro::Task<void> ConversationController::interpret(Turn turn, std::stop_token token)
{
    const QList<ChatTurn> lines = currentRequestLines();
    const IntentReply reply = co_await m_app.api().interpret(turn.message, m_modelTier, recentContext(lines), recentChat(lines), token);
    if (turn.stale(this, token))
        co_return;
    co_await actOnReply(reply, turn, token);
}

QList<ChatTurn> ConversationController::currentRequestLines() const
{
    const qsizetype from = std::min<qsizetype>(m_transcript.size(), m_contextAnchor);
    QList<ChatTurn> window = m_transcript.mid(from);
    if (!window.isEmpty())
        window.removeLast();
    return window;
}
