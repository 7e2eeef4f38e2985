#pragma once

#include "api/AccountAuthorizationOffer.h"
#include "api/CredentialRequest.h"
#include "api/ParsedIntent.h"
#include "api/PhoneWatchOffer.h"
#include "api/PrivateChatRequest.h"
#include "api/SiteVisitRequest.h"

#include <QString>
#include <optional>
#include <variant>

// What the conversation does next after the interpreter answered. `summary` (and the clarification's
// text) is the interpreter's message for the user.
struct IntentReply
{
    // Connect an outside account first.
    struct Authorization
    {
        AccountAuthorizationOffer offer;
        QString summary;
        bool operator==(const Authorization &) const = default;
    };
    // Create a server watcher from the interpreted request.
    struct Listener
    {
        ParsedIntent intent;
        QString summary;
        bool operator==(const Listener &) const = default;
    };
    // Ask the user back.
    struct Clarification
    {
        QString text;
        bool operator==(const Clarification &) const = default;
    };
    // Ask for a key; `alternative` is a watcher of this computer that can stand in for it.
    struct Credential
    {
        CredentialRequest request;
        std::optional<SiteVisitRequest> alternative;
        QString summary;
        bool operator==(const Credential &) const = default;
    };
    // Watch a private assistant conversation.
    struct Connection
    {
        PrivateChatRequest request;
        QString summary;
        bool operator==(const Connection &) const = default;
    };
    // Create or update a watcher of this computer, optionally with its phone version.
    struct SiteVisit
    {
        SiteVisitRequest request;
        QString summary;
        std::optional<PhoneWatchOffer> phone;
        std::optional<bool> choosesPage;
        bool operator==(const SiteVisit &) const = default;
    };
    // Create a watcher that runs on the phone.
    struct PhoneWatch
    {
        PhoneWatchOffer offer;
        QString summary;
        bool operator==(const PhoneWatch &) const = default;
    };

    std::variant<Authorization, Listener, Clarification, Credential, Connection, SiteVisit, PhoneWatch> value;

    bool operator==(const IntentReply &) const = default;

    template<typename Case>
    const Case *as() const
    {
        return std::get_if<Case>(&value);
    }
};
