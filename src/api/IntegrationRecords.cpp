#include "api/IntegrationRecords.h"

#include "platform/JsonFields.h"

constexpr auto userSecretFields = json::fields(
    json::field("id", &UserSecret::id),
    json::field("name", &UserSecret::name),
    json::field("hint", &UserSecret::hint),
    json::field("allowedOrigin", &UserSecret::allowedOrigin),
    json::field("lastUsedAt", &UserSecret::lastUsedAt),
    json::field("createdAt", &UserSecret::createdAt));

void fromJson(const Json &j, UserSecret &secret)
{
    json::readFields(j, secret, userSecretFields);
}

bool ConnectedService::isActiveToolServer() const
{
    return provider == QLatin1String("mcp") && status == QLatin1String("active");
}

constexpr auto connectedServiceFields = json::fields(
    json::field("id", &ConnectedService::id),
    json::field("provider", &ConnectedService::provider),
    json::field("externalId", &ConnectedService::externalId),
    json::field("scopes", &ConnectedService::scopes),
    json::field("status", &ConnectedService::status));

void fromJson(const Json &j, ConnectedService &service)
{
    json::readFields(j, service, connectedServiceFields);
}

constexpr auto toolFields = json::fields(
    json::field("name", &ConnectedServer::Tool::name));

void fromJson(const Json &j, ConnectedServer::Tool &tool)
{
    json::readFields(j, tool, toolFields);
}

constexpr auto connectedServerFields = json::fields(
    json::field("name", &ConnectedServer::name),
    json::field("tools", &ConnectedServer::tools));

void fromJson(const Json &j, ConnectedServer &server)
{
    json::readFields(j, server, connectedServerFields);
}

constexpr auto youTubeAccessFields = json::fields(
    json::field("available", &YouTubeAccess::available),
    json::field("accounts", &YouTubeAccess::accounts));

void fromJson(const Json &j, YouTubeAccess &access)
{
    json::readFields(j, access, youTubeAccessFields);
}

constexpr auto authorizationStartFields = json::fields(
    json::field("id", &AuthorizationStart::id),
    json::field("authorizationUrl", &AuthorizationStart::authorizationUrl));

void fromJson(const Json &j, AuthorizationStart &start)
{
    json::readFields(j, start, authorizationStartFields);
}

constexpr auto authorizationStatusFields = json::fields(
    json::field("status", &AuthorizationStatus::status),
    json::field("connectionId", &AuthorizationStatus::connectionId));

void fromJson(const Json &j, AuthorizationStatus &status)
{
    json::readFields(j, status, authorizationStatusFields);
}
