// Session restore and connecting.

#include "app/AppModel.h"

#include "account/ProtectedStorageError.h"
#include "account/SeenEventStore.h"
#include "api/AlertStream.h"
#include "api/ApiClient.h"
#include "api/ApiError.h"
#include "app/AlertIntake.h"
#include "app/AppErrors.h"
#include "app/DeviceWatcherSync.h"
#include "app/Diagnostics.h"
#include "app/SiteVisitsService.h"
#include "companions/PrivateChatsService.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <algorithm>

namespace {

bool sameModels(const std::optional<CurrentUser::IntentModels> &a, const std::optional<CurrentUser::IntentModels> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->fast == b->fast && a->smart == b->smart && a->reasoningEffort == b->reasoningEffort && a->navigation == b->navigation
        && a->navigationThinking == b->navigationThinking;
}

} // namespace

QCoro::Task<void> AppModel::restoreConnection(bool reloadSavedState, std::stop_token token)
{
    QPointer<AppModel> self(this);
    Clock &clock = m_clock;
    const quint64 generation = m_sessionScope.round();
    double delay = 1;
    if (token.stop_requested())
        throw CancelledError();
    while (true) {
        std::exception_ptr failure;
        bool retryable = false;
        try {
            if (m_sessionScope.round() != generation)
                throw CancelledError(); // a newer session owns the state
            const SessionSource::Restore restored = co_await m_auth->restore();
            if (!self || token.stop_requested())
                throw CancelledError();
            if (restored == SessionSource::Restore::signedOut) {
                m_sessionUnsaved = false;
                settleStorageWarning();
                setConnection(Connection::signedOut());
                co_return;
            }
            co_await connect(reloadSavedState, token);
            if (!self || token.stop_requested())
                throw CancelledError();
            co_return;
        } catch (const CancelledError &) {
            throw;
        } catch (const std::exception &error) {
            failure = std::current_exception();
            retryable = isRetryableConnectFailure(error);
        }
        if (!self || token.stop_requested())
            throw CancelledError();
        if (!retryable)
            std::rethrow_exception(failure);
        setConnection(Connection::failed(tr("Reconnecting…")));
        HKW_LOG("app") << "Connection recovery scheduled: delaySeconds=" << delay;
        const bool slept = co_await clock.sleep(delay, token);
        if (!slept || !self || token.stop_requested())
            throw CancelledError();
        delay = std::min(delay * 2, 30.0);
    }
}

QCoro::Task<void> AppModel::connect(bool reloadSavedState, std::stop_token token)
{
    QPointer<AppModel> self(this);
    const quint64 generation = m_sessionScope.round();
    const auto superseded = [&] { return !self || token.stop_requested() || self->m_sessionScope.round() != generation; };
    setConnection(Connection::connecting());

    std::exception_ptr failure;
    std::stop_token streamToken;
    std::optional<QCoro::Task<std::unique_ptr<AlertStream>>> opening;
    try {
        co_await m_auth->accessToken();
        if (superseded())
            co_return;
        // The registration needs nothing from the user record, so both requests run side by side; a
        // failure of the user request still counts first.
        QCoro::Task<void> registration = m_api->registerSurface(appVersion, token);
        std::optional<CurrentUser> fetchedUser;
        std::exception_ptr userFailure;
        try {
            fetchedUser = co_await m_api->currentUser(token);
        } catch (const std::exception &) {
            userFailure = std::current_exception();
        }
        if (fetchedUser && !superseded()) {
            // The alert stream opens now, beside the rest of connecting; its events are read only once
            // the account's draft, watchers and choices below are in place.
            intake().seenEvents().selectAccount(fetchedUser->id);
            m_lastEventId = intake().seenEvents().newest();
            streamToken = m_streamTask.renew();
            opening.emplace(m_api->alertStream(m_lastEventId, streamToken));
            QTimer::singleShot(0, this, &AppModel::prepareOverlay);
        }
        std::exception_ptr registrationFailure;
        try {
            co_await registration;
        } catch (const std::exception &) {
            registrationFailure = std::current_exception();
        }
        if (userFailure)
            std::rethrow_exception(userFailure);
        if (registrationFailure)
            std::rethrow_exception(registrationFailure);
        if (superseded())
            co_return;
        const CurrentUser user = *fetchedUser;

        const QString account = user.id;
        co_await restoreDraft(account, reloadSavedState);
        if (superseded())
            co_return;

        m_privateChats->selectAccount(account);
        m_siteVisits->selectAccount(account);
        co_await m_siteVisits->loaded();
        if (superseded())
            co_return;
        co_await carryDevelopmentWatchers(account);
        if (superseded())
            co_return;
        m_deviceSync->setAccount(account);
        m_diagnostics->selectAccount(account);

        if (reloadSavedState) {
            const std::optional<QString> held = m_privateChats->account();
            m_privateChats->forgetAccount();
            m_privateChats->selectAccount(held);
        }
        co_await m_privateChats->loaded();
        if (superseded())
            co_return;
        if (m_privateChats->storageError())
            throw ProtectedStorageError::unavailable();

        restorePendingPrivateChat();

        assign(m_email, user.email ? user.email : m_auth->email(), &AppModel::emailChanged);
        if (!sameModels(m_configuredModels, user.intentModels)) {
            m_configuredModels = user.intentModels;
            Q_EMIT modelChoiceChanged();
        }

        const QVariant storedTier = UserDefaults::standard().value(modelTierKeyPrefix + account);
        ModelTier tier = storedTier.typeId() == QMetaType::QString && storedTier.toString() == QLatin1String("smart") ? ModelTier::smart
                                                                                                                       : ModelTier::fast;
        if (!availableModels().contains(tier))
            tier = ModelTier::fast;
        assign(m_modelTier, tier, &AppModel::modelChoiceChanged);
    } catch (const std::exception &) {
        failure = std::current_exception();
    }

    if (failure) {
        if (superseded())
            co_return;
        try {
            std::rethrow_exception(failure);
        } catch (const CancelledError &) {
            co_return;
        } catch (const ProtectedStorageError &error) {
            showProtectedStorageError(error);
            throw ProtectedStorageError::unavailable();
        } catch (const std::exception &error) {
            const QString description = describeError(error);
            HKW_ERROR("app") << "connect failed:" << Log::priv(description);
            if (opening)
                m_streamTask.cancel(); // the next attempt opens its own
            setConnection(Connection::failed(description));
            throw;
        }
    }

    co_await refreshMonitors(true, false);
    if (superseded())
        co_return;
    HKW_LOG("app") << "registered surface," << m_monitors.size() << "listeners";
    // A stream that failed to open is opened again by the loop, as after any drop.
    std::unique_ptr<AlertStream> opened;
    if (opening) {
        try {
            QCoro::Task<std::unique_ptr<AlertStream>> &early = *opening;
            opened = co_await early;
        } catch (const std::exception &) {
        }
    }
    if (superseded())
        co_return;
    settleStorageWarning();
    setConnection(Connection::listening());
    startStream(std::move(opened), streamToken);
    startRefreshing();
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

QCoro::Task<void> AppModel::carryDevelopmentWatchers(QString account)
{
    QPointer<AppModel> self(this);
    UserDefaults &defaults = UserDefaults::standard();
    const QString host = m_config.apiBaseURL.host();
    if (m_config.devUserSub && (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1"))) {
        defaults.setValue(developmentAccountKey, account);
        co_return;
    }
    const QVariant stored = defaults.value(developmentAccountKey);
    if (stored.typeId() != QMetaType::QString || stored.toString() == account)
        co_return;
    const int added = co_await m_siteVisits->importRecordsFrom(stored.toString());
    if (!self || self->m_siteVisits->storageError())
        co_return;
    defaults.remove(developmentAccountKey);
    if (added >= 1)
        HKW_LOG("app") << "carried" << added << "watchers from the development account";
}
