#pragma once

#include "api/AccountAuthorizationProvider.h"
#include "api/ParsedIntent.h"
#include "platform/Json.h"

#include <QList>
#include <QString>
#include <optional>

// The interpreter's offer to connect an outside account before the watcher is made.
struct AccountAuthorizationOffer
{
    // An account of the provider that is already connected.
    struct Account
    {
        QString id;
        QString label;
        bool operator==(const Account &) const = default;
    };

    QString provider; // normally a raw value of AccountAuthorizationProvider
    bool available = false;
    ParsedIntent intent;
    QList<Account> connections;

    bool operator==(const AccountAuthorizationOffer &) const = default;

    // The offer's intent bound to one connected account: its "source" gains "connectionId". Absent when the
    // identifier is not a UUID, the provider is unknown, or the intent's source is not of the provider's type.
    std::optional<ParsedIntent> connectedIntent(const QString &connectionId) const;
};

void fromJson(const Json &json, AccountAuthorizationOffer::Account &account);
void fromJson(const Json &json, AccountAuthorizationOffer &offer);
