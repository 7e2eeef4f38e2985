#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

// Downloads from addresses outside this computer that a page named. The host is resolved once, every
// address it resolves to is checked, and the connection goes to exactly one of those checked addresses
// while the request still speaks to the named host: its Host header, and for https the TLS server name
// and the certificate check. A name that answers differently between the check and the connection
// (DNS rebinding) cannot lead the download anywhere the check refused. Redirects are followed by hand,
// each one checked and pinned the same way.
class OutsideDownload
{
public:
    // The addresses a host name resolves to, in the order to try them; empty when it does not resolve.
    // Blocking: called on the "address-lookup" worker.
    using Resolve = std::function<QList<QHostAddress>(const QString &host)>;
    // Which resolved addresses a download may reach.
    using AddressCheck = std::function<bool(const QHostAddress &)>;

    struct Policy
    {
        qint64 maxBytes = 0;
        // For each lookup and each request of the download, the first and every redirect.
        std::chrono::milliseconds limit{6000};
        int maxRedirects = 5;
        AddressCheck allowed = isPublicAddress;
        Resolve resolve = systemResolve;
        // The TLS settings of https requests; the system's own when empty.
        std::optional<QSslConfiguration> tls;
    };

    // An ordinary host on the internet: no address of a special-purpose block, and no IPv6 form
    // (mapped, compatible, NAT64, 6to4, Teredo) that carries such an IPv4 address inside.
    static bool isPublicAddress(const QHostAddress &address);
    // The system resolver's answer.
    static QList<QHostAddress> systemResolve(const QString &host);

    // The body of a 200 answer at an http or https address, or none: another scheme, a host that does
    // not resolve (within `limit`) or resolves to any address `allowed` refuses, more than `maxRedirects`
    // redirects, any other status, a body above `maxBytes` (cut off as soon as it passes), or a request
    // that takes longer than `limit`.
    static QCoro::Task<std::optional<QByteArray>> get(QUrl url, Policy policy);
};
