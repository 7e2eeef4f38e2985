// What links the account to outside sources: outside accounts connected by browser authorization, the
// tool servers whose read-only tools server watchers may use, and saved keys with the copy of each value
// this computer keeps in protected storage.

#include "app/AccountController.h"

#include "account/ProtectedStorageError.h"
#include "api/ApiClient.h"
#include "api/ApiError.h"
#include "app/AppErrors.h"
#include "app/AppModel.h"
#include "app/SessionController.h"
#include "app/ConversationController.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Notify.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QUrl>

namespace {

const QString secretKeyPrefix = QStringLiteral("secret:");

// The closing line of the conversation when the offered watcher is created.
QString watcherSummary(AccountAuthorizationProvider provider)
{
    switch (provider) {
    case AccountAuthorizationProvider::youtube:
        return QCoreApplication::translate("AccountController",
                                           "I will alert for new videos and Shorts from your subscribed channels. You do not need to keep YouTube "
                    "open. The watcher shows the check interval; alerts depend on feed updates.");
    case AccountAuthorizationProvider::mercadolivre:
        return QCoreApplication::translate("AccountController",
                                           "I will watch new paid orders as requested. The watcher shows the check interval; you do not need to keep "
                    "Mercado Livre open.");
    case AccountAuthorizationProvider::stripe:
        return QCoreApplication::translate("AccountController",
                                           "I will alert for new confirmed payments as requested. You do not need to keep Stripe open.");
    case AccountAuthorizationProvider::tiktok:
        return QCoreApplication::translate("AccountController",
                                           "I will watch your TikTok profile goal as requested. The watcher shows the check interval.");
    }
    return {};
}

// The status line after a tool server connected: the tool count and the first four names.
QString connectedText(const ConnectedServer &server)
{
    const qsizetype count = server.tools.size();
    if (count == 0)
        return QCoreApplication::translate("AccountController", "Connected, but that server offered no tools.");
    QStringList names;
    for (qsizetype i = 0; i < count && i < 4; ++i)
        names << server.tools.at(i).name;
    return QCoreApplication::translate("AccountController", "Connected · %1 tools: %2")
        .arg(QString::number(count), names.join(QStringLiteral(", ")));
}

} // namespace

// ---- outside accounts ----

void AccountController::offerAuthorization(const AccountAuthorizationOffer &offer)
{
    assignAndNotify(this, m_pendingAuthorization, std::optional<AccountAuthorizationOffer>(offer), &AccountController::changed);
}

void AccountController::authorizeAccount(std::optional<QString> connectionId, bool connectionOnly)
{
    std::optional<AccountAuthorizationOffer> offer;
    AccountAuthorizationProvider provider = AccountAuthorizationProvider::youtube;
    if (!connectionOnly) {
        if (!m_pendingAuthorization)
            return;
        offer = m_pendingAuthorization;
        const auto known = fromRaw<AccountAuthorizationProvider>(offer->provider);
        if (!known)
            return;
        provider = *known;
    }
    if (m_isAuthorizing)
        return;
    const bool allowed = connectionId || (!connectionOnly && offer->available)
        || (connectionOnly && m_youtubeAccess && m_youtubeAccess->available);
    if (!allowed)
        return;
    m_isAuthorizing = true;
    Q_EMIT changed();
    std::stop_token token = m_authorizationTask.renew();
    detach(authorizationTask(provider, std::move(offer), std::move(connectionId), connectionOnly,
                             m_authorizationTask.generation(), std::move(token)),
           "app", "connecting an outside account");
}

QCoro::Task<void> AccountController::authorizationTask(AccountAuthorizationProvider provider,
                                                       std::optional<AccountAuthorizationOffer> offer,
                                                       std::optional<QString> connectionId, bool connectionOnly, quint64 slot,
                                                       std::stop_token token)
{
    const std::stop_token alive = m_tasks.token();
    const std::stop_token session = m_app.sessionScope().token();
    const quint64 chat = m_app.conversation().chatGeneration();
    const auto current = [&] {
        return !token.stop_requested() && !session.stop_requested() && m_app.conversation().chatGeneration() == chat;
    };
    std::optional<QString> failure;

    try {
        if (!connectionId) {
            const AuthorizationStart attempt = co_await m_app.api().connectAccount(provider, token);
            if (alive.stop_requested())
                co_return;
            if (!token.stop_requested()) {
                const QUrl address(attempt.authorizationUrl, QUrl::StrictMode);
                if (!address.isValid() || !AccountAuthorization::accepts(provider, attempt.authorizationUrl)
                    || !Workspace::open(address, Workspace::Origin::Outside))
                    throw ApiError::transport(QStringLiteral("Não consegui abrir a autorização. Tente novamente."));
                m_authorizationStatus = tr("Authorize in your browser. I will continue here when you finish.");
                Q_EMIT changed();
                for (int polls = 0; !connectionId; ++polls) {
                    const bool slept = co_await m_app.clock().sleep(2.0, token);
                    if (alive.stop_requested())
                        co_return;
                    if (!slept)
                        break;
                    if (session.stop_requested() || m_app.conversation().chatGeneration() != chat)
                        break;
                    const AuthorizationStatus state = co_await m_app.api().accountAuthorizationStatus(provider, attempt.id, token);
                    if (alive.stop_requested())
                        co_return;
                    if (state.status == QStringLiteral("connected") && state.connectionId) {
                        connectionId = state.connectionId;
                    } else if (state.status == QStringLiteral("pending")) {
                        if (polls == 299)
                            throw ApiError::transport(tr("Authorization expired. Please connect again."));
                    } else if (state.status == QStringLiteral("denied")) {
                        throw ApiError::transport(tr("Authorization canceled. Click Connect to try again."));
                    } else {
                        throw ApiError::transport(tr("Could not finish connecting. Click Connect to try again."));
                    }
                }
            }
        }
        if (connectionId && current()) {
            if (connectionOnly) {
                m_authorizationStatus = tr("YouTube connected. Make your request in Watchers.");
                Q_EMIT changed();
                co_await refreshServers();
            } else if (const std::optional<ParsedIntent> intent = offer->connectedIntent(*connectionId)) {
                const bool created = co_await m_app.conversation().startListener(*intent, watcherSummary(provider), token);
                if (!alive.stop_requested() && created) {
                    m_pendingAuthorization.reset();
                    m_authorizationStatus.reset();
                    Q_EMIT changed();
                }
            }
        }
    } catch (const CancelledError &) {
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    if (alive.stop_requested())
        co_return;
    if (failure && current()) {
        m_authorizationStatus = failure;
        Q_EMIT changed();
    }
    // The flag belongs to the task in the slot: a task overtaken by a newer turn or a sign-out still
    // clears it, unless a newer authorization has taken the slot since.
    if (m_authorizationTask.generation() == slot && m_isAuthorizing) {
        m_isAuthorizing = false;
        Q_EMIT changed();
    }
}

void AccountController::cancelAccountAuthorization()
{
    m_authorizationTask.cancel();
    const bool held = m_pendingAuthorization || m_authorizationStatus || m_isAuthorizing;
    m_pendingAuthorization.reset();
    m_authorizationStatus.reset();
    m_isAuthorizing = false;
    if (held)
        Q_EMIT changed();
}

void AccountController::disconnectYouTube(const QString &id)
{
    detach(disconnectYouTubeTask(id), "app", "disconnecting a YouTube account");
}

QCoro::Task<void> AccountController::disconnectYouTubeTask(QString id)
{
    const std::stop_token token = m_tasks.token();
    try {
        co_await m_app.api().disconnectYouTube(id);
    } catch (const std::exception &error) {
        if (!token.stop_requested()) {
            m_authorizationStatus = describeError(error);
            Q_EMIT changed();
        }
        co_return;
    }
    if (!token.stop_requested())
        co_await refreshServers();
}

// ---- tool servers ----

QCoro::Task<void> AccountController::refreshServers()
{
    const std::stop_token token = m_sessionTasks.token();
    // A list that cannot be loaded leaves the servers shown.
    const std::optional<QList<ConnectedService>> services = co_await attempt(m_app.api().connections());
    if (!services || token.stop_requested())
        co_return;
    QList<ConnectedService> servers;
    for (const ConnectedService &service : std::as_const(*services)) {
        if (service.isActiveToolServer())
            servers << service;
    }
    if (m_servers != servers) {
        m_servers = servers;
        Q_EMIT changed();
    }
    // YouTube access that cannot be loaded is shown as none.
    const std::optional<YouTubeAccess> access = co_await attempt(m_app.api().youtubeAccess());
    if (token.stop_requested())
        co_return;
    m_youtubeAccess = access;
    Q_EMIT changed();
}

void AccountController::connectServer(const QString &name, const QString &url, const QString &header, const QString &token)
{
    if (m_serverStatus) {
        m_serverStatus.reset();
        Q_EMIT changed();
    }
    m_serverTask.start([this, name, url, header, token](std::stop_token stop) {
        return connectServerTask(name, url, header, token, std::move(stop));
    }, "app", "connecting a tool server");
}

QCoro::Task<void> AccountController::connectServerTask(QString name, QString url, QString header, QString accessToken,
                                                       std::stop_token token)
{
    std::optional<ConnectedServer> server;
    std::optional<QString> failure;
    try {
        server = co_await m_app.api().connectServer(name, url, header.isEmpty() ? std::nullopt : std::optional<QString>(header),
                                                    accessToken.isEmpty() ? std::nullopt : std::optional<QString>(accessToken),
                                                    token);
    } catch (const CancelledError &) {
        co_return;
    } catch (const std::exception &error) {
        failure = describeError(error);
    }
    if (token.stop_requested())
        co_return;
    m_serverStatus = server ? connectedText(*server) : failure;
    Q_EMIT changed();
    if (server)
        co_await refreshServers();
}

void AccountController::disconnectServer(const ConnectedService &server)
{
    detach(disconnectServerTask(server.externalId), "app", "disconnecting a tool server");
}

QCoro::Task<void> AccountController::disconnectServerTask(QString name)
{
    const std::stop_token token = m_tasks.token();
    try {
        co_await m_app.api().disconnectServer(name);
    } catch (const std::exception &error) {
        HKW_LOG("app") << "tool server not disconnected:" << Log::priv(describeError(error));
    }
    if (!token.stop_requested())
        co_await refreshServers();
}

// ---- saved keys ----

QCoro::Task<void> AccountController::refreshSecrets()
{
    const std::stop_token token = m_sessionTasks.token();
    // A list that cannot be loaded leaves the keys shown, and their values.
    const std::optional<QList<UserSecret>> loaded = co_await attempt(m_app.api().secrets());
    if (!loaded || token.stop_requested())
        co_return;
    const QList<UserSecret> &secrets = *loaded;
    assignAndNotify(this, m_secrets, secrets, &AccountController::secretsChanged);

    // The values are read here, once per reload, so that drawing a key never waits for protected storage.
    AppModel::ReadSaved read = m_app.readSaved();
    QHash<QString, QString> values;
    bool unavailable = false;
    for (const UserSecret &secret : std::as_const(secrets)) {
        const ProtectedKeychainStore::ReadResult result = co_await read(secretKeyPrefix + secret.id);
        if (token.stop_requested())
            co_return;
        if (result.isValue())
            values.insert(secret.id, result.text());
        unavailable = unavailable || result.isUnavailable();
    }
    if (m_secretValues != values) {
        m_secretValues = values;
        Q_EMIT secretsChanged();
    }
    if (unavailable)
        m_app.session().showProtectedStorageError(ProtectedStorageError::unavailable());
}

void AccountController::setSecrets(const QList<UserSecret> &secrets)
{
    assignAndNotify(this, m_secrets, secrets, &AccountController::secretsChanged);
}

std::optional<QString> AccountController::revealSecret(const UserSecret &secret) const
{
    const auto found = m_secretValues.constFind(secret.id);
    if (found == m_secretValues.constEnd())
        return std::nullopt;
    return *found;
}

void AccountController::saveSecret(const QString &name, const QString &value, const QString &allowedOrigin)
{
    m_secretTask.start([this, name, value, allowedOrigin](std::stop_token token) {
        return saveSecretTask(name, value, allowedOrigin, std::move(token));
    }, "app", "saving a key");
}

QCoro::Task<void> AccountController::saveSecretTask(QString name, QString value, QString allowedOrigin, std::stop_token token)
{
    AppModel::WriteSaved write = m_app.writeSaved();
    std::optional<UserSecret> saved;
    try {
        saved = co_await m_app.api().setSecret(name, value, allowedOrigin, token);
    } catch (const CancelledError &) {
        co_return;
    } catch (const std::exception &error) {
        if (!token.stop_requested())
            m_app.conversation().appendAppLine(describeError(error));
        co_return;
    }
    if (token.stop_requested())
        co_return;
    const bool stored = co_await write(value, secretKeyPrefix + saved->id);
    if (token.stop_requested())
        co_return;
    if (stored) {
        m_secretValues.insert(saved->id, value);
        Q_EMIT secretsChanged();
    }
    co_await refreshSecrets();
    if (!stored && !token.stop_requested())
        m_app.session().showProtectedStorageError(ProtectedStorageError::unavailable());
}

void AccountController::deleteSecret(const UserSecret &secret)
{
    m_secretTask.start([this, secret](std::stop_token token) { return deleteSecretTask(secret, std::move(token)); }, "app",
                       "deleting a key");
}

QCoro::Task<void> AccountController::deleteSecretTask(UserSecret secret, std::stop_token token)
{
    const std::stop_token alive = m_tasks.token();
    AppModel::WriteSaved write = m_app.writeSaved();
    const bool removed = co_await write(std::nullopt, secretKeyPrefix + secret.id);
    if (alive.stop_requested())
        co_return;
    if (!removed) {
        if (!token.stop_requested())
            m_app.session().showProtectedStorageError(ProtectedStorageError::unavailable());
        co_return;
    }
    if (m_secretValues.remove(secret.id) > 0)
        Q_EMIT secretsChanged();
    try {
        co_await m_app.api().deleteSecret(secret.id, token);
    } catch (const CancelledError &) {
        co_return;
    } catch (const std::exception &error) {
        if (!token.stop_requested())
            m_app.conversation().appendAppLine(describeError(error));
        co_return;
    }
    if (!token.stop_requested())
        co_await refreshSecrets();
}
