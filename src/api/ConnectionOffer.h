#pragma once

#include "api/PrivateChatRequest.h"
#include "api/SiteVisitRequest.h"
#include "platform/Json.h"

#include <optional>
#include <variant>

// The interpreter's offer of a watcher that runs on this computer: a private assistant conversation
// watched for a word, or a site visit. The offered request's members stand beside the offer's "kind".
struct ConnectionOffer
{
    struct ChatWord
    {
        PrivateChatRequest request;
        bool operator==(const ChatWord &) const = default;
    };
    struct SiteVisit
    {
        SiteVisitRequest request;
        std::optional<bool> choosesPage;
        bool operator==(const SiteVisit &) const = default;
    };

    std::variant<ChatWord, SiteVisit> value;

    bool operator==(const ConnectionOffer &) const = default;
};

// "kind" "browser_site_visit" reads a site visit; any other kind a private conversation.
void fromJson(const Json &json, ConnectionOffer &offer);
