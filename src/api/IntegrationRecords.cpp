#include "api/IntegrationRecords.h"

void fromJson(const Json &j, UserSecret &secret)
{
    secret.id = json::required<QString>(j, "id");
    secret.name = json::required<QString>(j, "name");
    secret.hint = json::required<QString>(j, "hint");
    secret.allowedOrigin = json::optional<QString>(j, "allowedOrigin");
    secret.lastUsedAt = json::optional<QDateTime>(j, "lastUsedAt");
    secret.createdAt = json::required<QDateTime>(j, "createdAt");
}

bool ConnectedService::isActiveToolServer() const
{
    return provider == QLatin1String("mcp") && status == QLatin1String("active");
}

void fromJson(const Json &j, ConnectedService &service)
{
    service.id = json::required<QString>(j, "id");
    service.provider = json::required<QString>(j, "provider");
    service.externalId = json::required<QString>(j, "externalId");
    service.scopes = json::required<QStringList>(j, "scopes");
    service.status = json::required<QString>(j, "status");
}

void fromJson(const Json &j, ConnectedServer::Tool &tool)
{
    tool.name = json::required<QString>(j, "name");
}

void fromJson(const Json &j, ConnectedServer &server)
{
    server.name = json::required<QString>(j, "name");
    server.tools = json::required<QList<ConnectedServer::Tool>>(j, "tools");
}

void fromJson(const Json &j, YouTubeAccess &access)
{
    access.available = json::required<bool>(j, "available");
    access.accounts = json::required<QList<AccountAuthorizationOffer::Account>>(j, "accounts");
}

void fromJson(const Json &j, AuthorizationStart &start)
{
    start.id = json::required<QString>(j, "id");
    start.authorizationUrl = json::required<QString>(j, "authorizationUrl");
}

void fromJson(const Json &j, AuthorizationStatus &status)
{
    status.status = json::required<QString>(j, "status");
    status.connectionId = json::optional<QString>(j, "connectionId");
}
