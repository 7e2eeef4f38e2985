#pragma once

#include "api/AccountAuthorizationOffer.h"
#include "platform/Json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A key saved in the account. The server never sends the value back: `hint` is what recognises it.
struct UserSecret
{
    QString id;
    QString name;
    QString hint;
    std::optional<QString> allowedOrigin;
    std::optional<QDateTime> lastUsedAt;
    QDateTime createdAt;

    bool operator==(const UserSecret &) const = default;
};

void fromJson(const Json &json, UserSecret &secret);

// One connection of the account.
struct ConnectedService
{
    QString id;
    QString provider;
    QString externalId; // for a tool server, its name
    QStringList scopes;
    QString status;

    bool operator==(const ConnectedService &) const = default;

    // A usable tool server: provider "mcp" and status "active", exactly.
    bool isActiveToolServer() const;
};

void fromJson(const Json &json, ConnectedService &service);

// A tool server just connected, with the tools it offers in its own order.
struct ConnectedServer
{
    struct Tool
    {
        QString name;
        bool operator==(const Tool &) const = default;
    };

    QString name;
    QList<Tool> tools;

    bool operator==(const ConnectedServer &) const = default;
};

void fromJson(const Json &json, ConnectedServer::Tool &tool);
void fromJson(const Json &json, ConnectedServer &server);

// Whether the YouTube integration can be used, and the YouTube accounts already connected.
struct YouTubeAccess
{
    bool available = false;
    QList<AccountAuthorizationOffer::Account> accounts;

    bool operator==(const YouTubeAccess &) const = default;
};

void fromJson(const Json &json, YouTubeAccess &access);

// A browser authorization just started: the attempt and the provider's page to open.
struct AuthorizationStart
{
    QString id;
    QString authorizationUrl;

    bool operator==(const AuthorizationStart &) const = default;
};

void fromJson(const Json &json, AuthorizationStart &start);

// How an authorization attempt stands ("pending", "connected", "denied", ...).
struct AuthorizationStatus
{
    QString status;
    std::optional<QString> connectionId;

    bool operator==(const AuthorizationStatus &) const = default;
};

void fromJson(const Json &json, AuthorizationStatus &status);
