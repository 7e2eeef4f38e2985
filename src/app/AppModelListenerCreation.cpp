// Creating a server watcher from an interpreted request, the conversation's automatic close, the undo
// of a watcher just created, and its webhook address.

#include "app/AppModel.h"

#include "api/ApiClient.h"
#include "app/AlertIntake.h"
#include "app/AppErrors.h"
#include "app/DeviceWatcherSync.h"
#include "app/SessionController.h"
#include "companions/XObserversService.h"
#include "platform/Clock.h"

#include <QClipboard>
#include <QGuiApplication>

QCoro::Task<bool> AppModel::startListener(ParsedIntent intent, QString summary, std::stop_token token)
{
    QPointer<AppModel> self(this);
    const quint64 session = m_sessionScope.round();
    QList<ConversationTurn> conversation;
    for (const ChatTurn &line : std::as_const(m_transcript))
        conversation.append({line.speaker, line.text, line.exchangeId});
    conversation.append({ConversationTurn::Speaker::app, summary, m_transcript.isEmpty() ? std::nullopt : m_transcript.last().exchangeId});

    std::optional<CreatedListener> created;
    try {
        created = co_await m_api->createListener(std::move(intent), std::nullopt, std::move(conversation), token);
    } catch (const CancelledError &) {
        co_return false;
    } catch (const std::exception &error) {
        if (self && !token.stop_requested() && m_sessionScope.round() == session)
            appendAppLine(describeError(error));
        co_return false;
    }
    if (!self || token.stop_requested() || m_sessionScope.round() != session)
        co_return false;

    m_undoableListenerId = created->id;
    m_session->voidRunningRefresh();
    Monitor::Rule rule;
    rule.id = created->id;
    rule.name = created->name;
    rule.source = created->source;
    rule.trigger = created->trigger;
    rule.delivery = created->delivery;
    rule.active = created->active;
    rule.updatedAt = created->updatedAt;
    const bool listed = std::any_of(m_session->monitors().cbegin(), m_session->monitors().cend(), [&](const Monitor &m) { return m.rule.id == rule.id; });
    if (!listed) {
        Monitor pending;
        pending.rule = rule;
        pending.health = QStringLiteral("pending");
        pending.healthMessage = tr("Checking the source connection.");
        QList<Monitor> monitors = m_session->monitors();
        monitors.prepend(pending);
        m_session->setMonitors(monitors);
    }
    // Observing starts at once for an X reply-count watcher; the others are ignored.
    m_deviceSync->reconcileXObservers();

    appendAppLine(summary);
    m_contextAnchor = int(m_transcript.size());
    Q_EMIT conversationChanged();
    const std::optional<QString> color = rule.delivery.colors && !rule.delivery.colors->isEmpty()
        ? std::optional<QString>(rule.delivery.colors->first())
        : std::nullopt;
    intake().announceCreated(rule.name, color, rule.delivery.volume);
    settleChat();
    if (created->hookUrl) {
        m_hookToShow = created->hookUrl;
        appendAppLine(tr("POST anything here and you will hear it. Shown once — copy it now."));
        Q_EMIT conversationChanged();
    }
    startRefresh(false);
    co_return true;
}

void AppModel::startRefresh(bool includeAncillaryState)
{
    detach(refreshAfterChange(QPointer<AppModel>(this), includeAncillaryState), "app", "refreshing the watchers after a change");
}

QCoro::Task<void> AppModel::refreshAfterChange(QPointer<AppModel> self, bool includeAncillaryState)
{
    if (self)
        co_await self->m_session->refreshMonitors(includeAncillaryState, false);
}

void AppModel::settleChat()
{
    const quint64 generation = m_chatGeneration;
    const std::optional<QUuid> siteVisit = m_focusedSiteVisitID;
    const std::optional<QUuid> privateChat = m_focusedPrivateID;
    m_settleTask.start([this, generation, siteVisit, privateChat](std::stop_token token) {
        return settleAfterPause(generation, siteVisit, privateChat, token);
    }, "app", "closing the conversation by itself");
}

QCoro::Task<void> AppModel::settleAfterPause(quint64 generation, std::optional<QUuid> siteVisit, std::optional<QUuid> privateChat,
                                             std::stop_token token)
{
    QPointer<AppModel> self(this);
    Clock &clock = m_clock;
    co_await clock.sleep(0.75, token);
    if (!self || token.stop_requested())
        co_return;
    if (m_chatGeneration == generation && !m_focused && m_focusedSiteVisitID == siteVisit && m_focusedPrivateID == privateChat
        && !m_hookToShow && !m_hasChatDraft)
        closeCurrentConversation();
}

void AppModel::undoLastListener()
{
    if (!m_undoableListenerId)
        return;
    const QString id = *m_undoableListenerId;
    m_undoableListenerId.reset();
    Q_EMIT conversationChanged();
    detach(undoListener(id), "app", "removing a watcher just created");
}

QCoro::Task<void> AppModel::undoListener(QString id)
{
    QPointer<AppModel> self(this);
    const quint64 session = m_sessionScope.round();
    std::optional<QString> failure;
    try {
        co_await m_api->deleteListener(id);
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    if (!self || m_sessionScope.round() != session)
        co_return;
    if (failure)
        appendAppLine(tr("Could not remove the watcher: %1").arg(*failure));
    else
        appendAppLine(tr("Removed. Say it another way?"));
    co_await m_session->refreshMonitors(true, false);
}

void AppModel::copyHook()
{
    if (!m_hookToShow)
        return;
    QGuiApplication::clipboard()->setText(*m_hookToShow);
    m_hookToShow.reset();
    Q_EMIT conversationChanged();
    appendAppLine(tr("Copied."));
    settleChat();
}
