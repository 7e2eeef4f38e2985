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

// localhost (and names under it), 127.0.0.0/8 and ::1.
bool isLoopback(const QString &host);
// The address a page of `host` opens at: https and the host for a site on the internet. A page on this
// computer opens at the address the user gave: plain http (unless `typed` says https), with the port and
// path that `typed` writes after the host ("… the page 127.0.0.1:8000/shop mentions …" opens
// http://127.0.0.1:8000/shop).
QUrl pageAddress(const QString &host, const QString &typed = {});
// An address typed without a scheme gets one: https, or http for a loopback host.
QString withScheme(const QString &typed);

} // namespace KeptPageSites
