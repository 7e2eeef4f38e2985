// Creating a server watcher from an interpreted request, the conversation's automatic close, the undo
// of a watcher just created, and its webhook address.

#include "app/ConversationController.h"

#include "api/ApiClient.h"
#include "app/AlertIntake.h"
#include "app/AppErrors.h"
#include "app/AppModel.h"
#include "app/DeviceWatcherSync.h"
#include "app/SessionController.h"
#include "companions/XObserversService.h"
#include "platform/Clock.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

QCoro::Task<void> refreshAfterChange(QPointer<AppModel> app, bool includeAncillaryState)
{
    if (app)
        co_await app->session().refreshMonitors(includeAncillaryState, false);
}

} // namespace

QCoro::Task<bool> ConversationController::startListener(ParsedIntent intent, QString summary, std::stop_token token)
{
    // Stops also when the controller goes: after each co_await it is read before anything of the controller.
    const std::stop_token session = m_sessionTasks.token();
    QList<ConversationTurn> conversation;
    for (const ChatTurn &line : std::as_const(m_transcript))
        conversation.append({line.speaker, line.text, line.exchangeId});
    conversation.append({ConversationTurn::Speaker::app, summary, m_transcript.isEmpty() ? std::nullopt : m_transcript.last().exchangeId});

    std::optional<CreatedListener> created;
    try {
        created = co_await m_app.api().createListener(std::move(intent), std::nullopt, std::move(conversation), token);
    } catch (const CancelledError &) {
        co_return false;
    } catch (const std::exception &error) {
        if (!session.stop_requested() && !token.stop_requested())
            appendAppLine(describeError(error));
        co_return false;
    }
    if (session.stop_requested() || token.stop_requested())
        co_return false;

    m_undoableListenerId = created->id;
    m_app.session().voidRunningRefresh();
    Monitor::Rule rule;
    rule.id = created->id;
    rule.name = created->name;
    rule.source = created->source;
    rule.trigger = created->trigger;
    rule.delivery = created->delivery;
    rule.active = created->active;
    rule.updatedAt = created->updatedAt;
    const bool listed = std::any_of(m_app.session().monitors().cbegin(), m_app.session().monitors().cend(), [&](const Monitor &m) { return m.rule.id == rule.id; });
    if (!listed) {
        Monitor pending;
        pending.rule = rule;
        pending.health = QStringLiteral("pending");
        pending.healthMessage = tr("Checking the source connection.");
        QList<Monitor> monitors = m_app.session().monitors();
        monitors.prepend(pending);
        m_app.session().setMonitors(monitors);
    }
    // Observing starts at once for an X reply-count watcher; the others are ignored.
    m_app.deviceSync().reconcileXObservers();

    appendAppLine(summary);
    m_contextAnchor = int(m_transcript.size());
    Q_EMIT conversationChanged();
    const std::optional<QString> color = rule.delivery.colors && !rule.delivery.colors->isEmpty()
        ? std::optional<QString>(rule.delivery.colors->first())
        : std::nullopt;
    m_app.intake().announceCreated(rule.name, color, rule.delivery.volume);
    settleChat();
    if (created->hookUrl) {
        m_hookToShow = created->hookUrl;
        appendAppLine(tr("POST anything here and you will hear it. Shown once — copy it now."));
        Q_EMIT conversationChanged();
    }
    startRefresh(false);
    co_return true;
}

void ConversationController::startRefresh(bool includeAncillaryState)
{
    detach(refreshAfterChange(QPointer<AppModel>(&m_app), includeAncillaryState), "app", "refreshing the watchers after a change");
}

void ConversationController::settleChat()
{
    const quint64 generation = m_chatGeneration;
    const std::optional<QUuid> siteVisit = m_focusedSiteVisitID;
    const std::optional<QUuid> privateChat = m_focusedPrivateID;
    m_settleTask.start([this, generation, siteVisit, privateChat](std::stop_token token) {
        return settleAfterPause(generation, siteVisit, privateChat, token);
    }, "app", "closing the conversation by itself");
}

QCoro::Task<void> ConversationController::settleAfterPause(quint64 generation, std::optional<QUuid> siteVisit,
                                                           std::optional<QUuid> privateChat, std::stop_token token)
{
    Clock &clock = m_app.clock();
    co_await clock.sleep(0.75, token);
    if (token.stop_requested())
        co_return;
    if (m_chatGeneration == generation && !m_focused && m_focusedSiteVisitID == siteVisit && m_focusedPrivateID == privateChat
        && !m_hookToShow && !m_hasChatDraft)
        closeCurrentConversation();
}

void ConversationController::undoLastListener()
{
    if (!m_undoableListenerId)
        return;
    const QString id = *m_undoableListenerId;
    m_undoableListenerId.reset();
    Q_EMIT conversationChanged();
    detach(undoListener(id), "app", "removing a watcher just created");
}

QCoro::Task<void> ConversationController::undoListener(QString id)
{
    // Stops also when the controller goes.
    const std::stop_token session = m_sessionTasks.token();
    std::optional<QString> failure;
    try {
        co_await m_app.api().deleteListener(id);
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    if (session.stop_requested())
        co_return;
    if (failure)
        appendAppLine(tr("Could not remove the watcher: %1").arg(*failure));
    else
        appendAppLine(tr("Removed. Say it another way?"));
    co_await m_app.session().refreshMonitors(true, false);
}

void ConversationController::copyHook()
{
    if (!m_hookToShow)
        return;
    QGuiApplication::clipboard()->setText(*m_hookToShow);
    m_hookToShow.reset();
    Q_EMIT conversationChanged();
    appendAppLine(tr("Copied."));
    settleChat();
}
