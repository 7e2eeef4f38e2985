// Saved keys, tool-server connections and connected outside accounts.
#include "api/ApiClient.h"

#include "api/UrlText.h"
#include "platform/JsonFields.h"

namespace {

struct SecretSetting
{
    QString name;
    QString value;
    QString allowedOrigin;
};

constexpr auto secretSettingFields = json::fields(
    json::field("name", &SecretSetting::name),
    json::field("value", &SecretSetting::value),
    json::field("allowedOrigin", &SecretSetting::allowedOrigin));

struct ServerConnection
{
    QString name;
    QString url;
    std::optional<QString> header;
    std::optional<QString> token;
};

constexpr auto serverConnectionFields = json::fields(
    json::field("name", &ServerConnection::name),
    json::field("url", &ServerConnection::url),
    json::field("header", &ServerConnection::header),
    json::field("token", &ServerConnection::token));

struct AccountConnection
{
    QString returnTo;
};

constexpr auto accountConnectionFields = json::fields(json::field("returnTo", &AccountConnection::returnTo));

} // namespace

QCoro::Task<QList<UserSecret>> ApiClient::secrets(std::stop_token token)
{
    return get<QList<UserSecret>>(QStringLiteral("/v1/secrets"), std::move(token));
}

QCoro::Task<UserSecret> ApiClient::setSecret(QString name, QString value, QString allowedOrigin, std::stop_token token)
{
    // The value is the key itself: it goes into this body and nowhere else.
    const SecretSetting setting{name, value, allowedOrigin};
    const QByteArray reply = co_await send(QStringLiteral("/v1/secrets"), "PUT", json::writeFields(setting, secretSettingFields),
                                           std::nullopt, std::move(token));
    co_return json::decode<UserSecret>(json::parse(reply));
}

QCoro::Task<void> ApiClient::deleteSecret(QString id, std::stop_token token)
{
    co_await send(QStringLiteral("/v1/secrets/") + segment(id), "DELETE", std::nullopt, std::nullopt, std::move(token));
}

QCoro::Task<QList<ConnectedService>> ApiClient::connections(std::stop_token token)
{
    return get<QList<ConnectedService>>(QStringLiteral("/v1/connections"), std::move(token));
}

QCoro::Task<ConnectedServer> ApiClient::connectServer(QString name, QString url, std::optional<QString> header,
                                                      std::optional<QString> accessToken, std::stop_token token)
{
    const ServerConnection connection{name, url, header, accessToken};
    const QByteArray reply = co_await send(QStringLiteral("/v1/connections/mcp"), "POST",
                                           json::writeFields(connection, serverConnectionFields), std::nullopt,
                                           std::move(token));
    co_return json::decode<ConnectedServer>(json::parse(reply));
}

QCoro::Task<void> ApiClient::disconnectServer(QString name, std::stop_token token)
{
    // The name is one segment: a "/" in it must not lead the bearer token to another route.
    co_await send(QStringLiteral("/v1/connections/mcp/") + segment(name), "DELETE", std::nullopt, std::nullopt,
                  std::move(token));
}

QCoro::Task<YouTubeAccess> ApiClient::youtubeAccess(std::stop_token token)
{
    return get<YouTubeAccess>(QStringLiteral("/v1/integrations/youtube"), std::move(token));
}

QCoro::Task<void> ApiClient::disconnectYouTube(QString id, std::stop_token token)
{
    // Only an account's identifier names a connection: anything else has nothing to remove.
    if (!isUuidText(id))
        co_return;
    co_await send(QStringLiteral("/v1/integrations/youtube/connections/") + segment(id), "DELETE", std::nullopt,
                  std::nullopt, std::move(token));
}

QCoro::Task<AuthorizationStart> ApiClient::connectAccount(AccountAuthorizationProvider provider, std::stop_token token)
{
    const AccountConnection connection{QStringLiteral("app")};
    const QByteArray reply = co_await send(QStringLiteral("/v1/integrations/") + rawValue(provider) + QStringLiteral("/connect"),
                                           "POST", json::writeFields(connection, accountConnectionFields), std::nullopt,
                                           std::move(token));
    co_return json::decode<AuthorizationStart>(json::parse(reply));
}

QCoro::Task<AuthorizationStatus> ApiClient::accountAuthorizationStatus(AccountAuthorizationProvider provider, QString id,
                                                                       std::stop_token token)
{
    if (!isUuidText(id))
        throw ApiError::transport(QStringLiteral("Autorização inválida."));
    co_return co_await get<AuthorizationStatus>(
        QStringLiteral("/v1/integrations/") + rawValue(provider) + QStringLiteral("/attempts/") + segment(id), std::move(token));
}
