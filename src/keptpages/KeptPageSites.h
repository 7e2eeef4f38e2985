#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Sites and origins of kept pages. A site is a host's registrable domain by the public suffix list
// (shop.example.com.br → example.com.br); a host that has none (localhost, an address, a public suffix
// itself) is its own site. Origins are normalised: lower-case scheme and host, the default port left out.
namespace KeptPageSites {

// scheme "://" host [":" port]; absent without a scheme or host.
std::optional<QString> origin(const QUrl &url);
std::optional<QString> site(const std::optional<QString> &host);
// The first host has a site and the second host's site is the same.
bool sameSite(const std::optional<QString> &first, const std::optional<QString> &second);

} // namespace KeptPageSites
