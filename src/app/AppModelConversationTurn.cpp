// The conversation turn: the person's line, then the volume road, a refinement of the focused server
// watcher, or the interpreter.

#include "app/AppModel.h"

#include "api/ApiClient.h"
#include "app/AccountController.h"
#include "app/AppErrors.h"
#include "app/Diagnostics.h"
#include "sitevisits/SiteVisitsService.h"
#include "app/SessionController.h"
#include "app/VolumeCommand.h"
#include "platform/Text.h"

namespace {

// Texts of the context and chat lists are cut to this many characters.
constexpr int refinementLineLength = 1990;

} // namespace

void AppModel::ask(const QString &text)
{
    beginTurn(text);
}

bool AppModel::beginTurn(const QString &text)
{
    if (Text::trimmed(text).isEmpty() || m_isInterpreting || !m_draftStorageReady || session().protectedStorageError())
        return false;
    m_account->cancelAccountAuthorization();

    Turn turn;
    turn.generation = ++m_chatGeneration;
    turn.session = m_sessionScope.round();
    turn.exchangeId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    turn.message = text;
    appendLine(ChatTurn{QUuid::createUuid(), ChatTurn::Speaker::person, text, turn.exchangeId});
    m_undoableListenerId.reset();
    m_hookToShow.reset();
    m_isInterpreting = true;
    Q_EMIT conversationChanged();
    m_diagnostics->record(QStringLiteral("setup_started"),
                          m_focusedSiteVisitID ? std::optional<QString>(m_focusedSiteVisitID->toString(QUuid::WithoutBraces).toUpper())
                                               : std::nullopt);
    assign(m_privateChatRequest, std::optional<PrivateChatRequest>(), &AppModel::privateChatRequestChanged);
    clearCredentialRequest();
    turn.focused = m_focused;
    turn.focusedSiteVisit = m_focusedSiteVisitID;

    m_chatTask.start([this, turn](std::stop_token token) { return runTurn(turn, token); }, "app", "a conversation turn");
    return true;
}

bool AppModel::Turn::stale(const AppModel *model, const std::stop_token &token) const
{
    return token.stop_requested() || model->m_chatGeneration != generation || model->m_sessionScope.round() != session;
}

QCoro::Task<void> AppModel::runTurn(Turn turn, std::stop_token token)
{
    QPointer<AppModel> self(this);
    std::optional<QString> failure;
    try {
        if (turn.focused) {
            co_await refine(turn, token);
        } else {
            std::optional<SiteVisitsService::Record> record;
            if (turn.focusedSiteVisit) {
                for (const SiteVisitsService::Record &candidate : m_siteVisits->records()) {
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

void AppModel::changeVolume(const Turn &turn, const SiteVisitsService::Record &record, double current, double volume)
{
    // Nothing waited since the record was read: it is still listed.
    const double next = std::clamp(volume, 0.0, 1.0);
    m_siteVisits->restyle(record.id, std::nullopt, std::nullopt, std::nullopt, std::nullopt, next);
    session().startBackgroundRefresh();
    appendAppLine(VolumeCommand::describe(current, next), turn.exchangeId);
}

QCoro::Task<void> AppModel::refine(Turn turn, std::stop_token token)
{
    QPointer<AppModel> self(this);
    QStringList context;
    const qsizetype end = m_transcript.size() - 1; // without the person line of this turn
    for (qsizetype i = std::max<qsizetype>(0, end - 4); i < end; ++i) {
        const ChatTurn &line = m_transcript[i];
        context.append((line.speaker == ChatTurn::Speaker::person ? QStringLiteral("User: ") : QStringLiteral("App: "))
                       + line.text.left(refinementLineLength));
    }
    const QString reply = co_await m_api->refineListener(turn.focused->rule.id, turn.message, turn.exchangeId, m_modelTier,
                                                         context, token);
    if (!self || turn.stale(this, token))
        co_return;
    appendAppLine(reply, turn.exchangeId);
    co_await session().refreshMonitors(true, false);
}

QCoro::Task<void> AppModel::interpret(Turn turn, std::stop_token token)
{
    QPointer<AppModel> self(this);
    const IntentReply reply = co_await m_api->interpret(turn.message, m_modelTier, recentContext(), recentChat(), token);
    if (!self || turn.stale(this, token))
        co_return;
    co_await actOnReply(reply, turn, token);
}

QList<ChatTurn> AppModel::currentRequestLines() const
{
    const qsizetype from = std::min<qsizetype>(m_transcript.size(), m_contextAnchor);
    QList<ChatTurn> window = m_transcript.mid(from);
    if (!window.isEmpty())
        window.removeLast();
    return window;
}

QStringList AppModel::recentContext() const
{
    QStringList texts;
    for (const ChatTurn &line : currentRequestLines()) {
        if (line.speaker == ChatTurn::Speaker::person)
            texts.append(line.text);
    }
    if (texts.size() > 12)
        texts = QStringList{texts.first()} + texts.mid(texts.size() - 11);
    return texts;
}

QList<ChatLine> AppModel::recentChat() const
{
    QList<std::pair<bool, QString>> pairs;
    for (const ChatTurn &line : currentRequestLines())
        pairs.append({line.speaker == ChatTurn::Speaker::person, line.text});
    return ChatLine::chat(pairs, 30);
}
