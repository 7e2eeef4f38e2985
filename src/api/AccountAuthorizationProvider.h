#pragma once

#include "platform/Json.h"

#include <QString>

// An outside account the server can connect by browser authorization. The raw value is also the provider
// word of the integration requests.
enum class AccountAuthorizationProvider { youtube, mercadolivre, stripe, tiktok };

template<>
struct EnumTable<AccountAuthorizationProvider>
{
    static constexpr std::array<std::pair<AccountAuthorizationProvider, std::string_view>, 4> entries{{
        {AccountAuthorizationProvider::youtube, "youtube"},
        {AccountAuthorizationProvider::mercadolivre, "mercadolivre"},
        {AccountAuthorizationProvider::stripe, "stripe"},
        {AccountAuthorizationProvider::tiktok, "tiktok"},
    }};
};

namespace AccountAuthorization {

// The source "type" of the watcher an offer of this provider creates ("youtube_subscriptions", ...).
QString sourceType(AccountAuthorizationProvider provider);

// Whether an address is this provider's own authorization page: https exactly, no user, password or
// fragment, port absent or 443, and the provider's host and path compared as text. Only such an address
// is opened in the browser.
bool accepts(AccountAuthorizationProvider provider, const QString &url);

} // namespace AccountAuthorization
