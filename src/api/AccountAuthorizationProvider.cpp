#include "api/AccountAuthorizationProvider.h"

#include "api/UrlText.h"

namespace {

// The providers' public authorization pages. The host is compared letter for letter; `rawPath` pages are
// compared on the path as written, the others on the decoded path without a trailing slash.
struct AuthorizationPage
{
    AccountAuthorizationProvider provider;
    const char *host;
    const char *path;
    bool rawPath;
};

constexpr AuthorizationPage authorizationPages[] = {
    {AccountAuthorizationProvider::youtube, "accounts.google.com", "/o/oauth2/v2/auth", false},
    {AccountAuthorizationProvider::mercadolivre, "auth.mercadolivre.com.br", "/authorization", false},
    {AccountAuthorizationProvider::stripe, "marketplace.stripe.com", "/oauth/v2/authorize", false},
    {AccountAuthorizationProvider::stripe, "connect.stripe.com", "/oauth/authorize", false},
    {AccountAuthorizationProvider::tiktok, "www.tiktok.com", "/v2/auth/authorize/", true},
};

QString decodedPathWithoutTrailingSlash(const UrlText &url)
{
    QString path = url.decodedPath();
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

namespace AccountAuthorization {

QString sourceType(AccountAuthorizationProvider provider)
{
    switch (provider) {
    case AccountAuthorizationProvider::youtube:
        return QStringLiteral("youtube_subscriptions");
    case AccountAuthorizationProvider::mercadolivre:
        return QStringLiteral("mercadolivre_paid_orders");
    case AccountAuthorizationProvider::stripe:
        return QStringLiteral("stripe");
    case AccountAuthorizationProvider::tiktok:
        return QStringLiteral("tiktok_profile");
    }
    return {};
}

bool accepts(AccountAuthorizationProvider provider, const QString &text)
{
    const auto url = UrlText::parse(text);
    if (!url || url->scheme != QLatin1String("https"))
        return false;
    if (url->user || url->password || url->fragment)
        return false;
    if (url->port && url->portNumber() != 443)
        return false;
    if (!url->host)
        return false;
    for (const AuthorizationPage &page : authorizationPages) {
        if (page.provider != provider || *url->host != QLatin1String(page.host))
            continue;
        const QString path = page.rawPath ? url->path : decodedPathWithoutTrailingSlash(*url);
        if (path == QLatin1String(page.path))
            return true;
    }
    return false;
}

} // namespace AccountAuthorization
