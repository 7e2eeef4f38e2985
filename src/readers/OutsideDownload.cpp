#include "readers/OutsideDownload.h"

#include "platform/Log.h"

#include <QFutureWatcher>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QtConcurrent>

#include <QCoroNetworkReply>
#include <QCoroSignal>

#include <algorithm>
#include <memory>

namespace {

QThreadPool *lookupPool()
{
    static QThreadPool *instance = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(3);
        p->setObjectName(QStringLiteral("address-lookup"));
        return p;
    }();
    return instance;
}

bool allowedScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// The one address of `host` to connect to, once every address it resolves to has passed `allowed`.
std::optional<QHostAddress> checkedAddress(const QString &host, const OutsideDownload::Resolve &resolve,
                                           const OutsideDownload::AddressCheck &allowed)
{
    const QList<QHostAddress> addresses = resolve(host);
    if (addresses.isEmpty() || !std::all_of(addresses.begin(), addresses.end(), allowed))
        return std::nullopt;
    return addresses.first();
}

// The request for `url` that goes to `address` and nowhere else: the address stands in the request's
// own address, so the network stack looks nothing up, while the Host header and, for https, the name
// the certificate must carry (also sent as the TLS server name) stay the host's.
QNetworkRequest pinnedRequest(const QUrl &url, const QHostAddress &address, const OutsideDownload::Policy &policy)
{
    QUrl origin = url;
    origin.setUserInfo({});
    QUrl target = origin;
    target.setHost(address.toString());
    QNetworkRequest request(target);
    request.setRawHeader("Host", origin.authority(QUrl::FullyEncoded).toLatin1());
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        request.setPeerVerifyName(url.host());
        if (policy.tls)
            request.setSslConfiguration(*policy.tls);
    }
    // HTTP/2 names the server from the request's address, not from the Host header.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(int(policy.limit.count()));
    return request;
}

// The coroutine resumes from inside the reply's own signals: the reply and its manager are deleted
// once control is back in the event loop.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};
template<typename T>
using Later = std::unique_ptr<T, DeleteLater>;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Block
{
    const char *net;
    int bits;
};

// The special-purpose blocks: none of them is an ordinary host on the internet. Anycast services
// (AS112, AMT) are in them as well, since no page keeps its images there.
const Block specialV4[] = {
    {"0.0.0.0", 8},       // this network
    {"10.0.0.0", 8},      // private
    {"100.64.0.0", 10},   // shared address space
    {"127.0.0.0", 8},     // loopback
    {"169.254.0.0", 16},  // link-local
    {"172.16.0.0", 12},   // private
    {"192.0.0.0", 24},    // protocol assignments
    {"192.0.2.0", 24},    // documentation
    {"192.31.196.0", 24}, // AS112
    {"192.52.193.0", 24}, // AMT
    {"192.88.99.0", 24},  // 6to4 relay anycast
    {"192.168.0.0", 16},  // private
    {"192.175.48.0", 24}, // AS112 direct delegation
    {"198.18.0.0", 15},   // benchmarking
    {"198.51.100.0", 24}, // documentation
    {"203.0.113.0", 24},  // documentation
    {"224.0.0.0", 4},     // multicast
    {"240.0.0.0", 4},     // reserved, and the limited broadcast
};

// Within the global unicast space; everything outside it (unique local, link-local, multicast,
// discard-only, local-use translation, segment routing) is refused as a whole.
const Block specialV6[] = {
    {"2001::", 23},         // protocol assignments (Teredo is unwrapped before)
    {"2001:db8::", 32},     // documentation
    {"2620:4f:8000::", 48}, // AS112 direct delegation
    {"3fff::", 20},         // documentation
};

bool inSubnet(const QHostAddress &address, const char *net, int bits)
{
    return address.isInSubnet(QHostAddress(QString::fromLatin1(net)), bits);
}

bool isPublicV4(quint32 value)
{
    const QHostAddress address(value);
    return std::none_of(std::begin(specialV4), std::end(specialV4),
                        [&address](const Block &block) { return inSubnet(address, block.net, block.bits); });
}

} // namespace

bool OutsideDownload::isPublicAddress(const QHostAddress &given)
{
    if (given.isNull())
        return false;
    if (given.protocol() == QAbstractSocket::IPv4Protocol)
        return isPublicV4(given.toIPv4Address());
    if (given.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    const Q_IPV6ADDR bytes = given.toIPv6Address();
    const auto inner = [&bytes](int at, quint32 mask = 0) {
        return quint32((quint32(bytes[at]) << 24) | (quint32(bytes[at + 1]) << 16) | (quint32(bytes[at + 2]) << 8)
                       | quint32(bytes[at + 3]))
               ^ mask;
    };
    // Forms that carry an IPv4 address inside are judged by that address: reaching them reaches it.
    if (inSubnet(given, "::", 96) || inSubnet(given, "::ffff:0:0", 96) || inSubnet(given, "::ffff:0:0:0", 96)
        || inSubnet(given, "64:ff9b::", 96))
        return isPublicV4(inner(12));
    if (inSubnet(given, "2002::", 16))
        return isPublicV4(inner(2));
    // Teredo: the server's address, then the client's with every bit inverted.
    if (inSubnet(given, "2001::", 32))
        return isPublicV4(inner(4)) && isPublicV4(inner(12, 0xffffffffu));
    // Only the global unicast space is handed out to hosts.
    if (!inSubnet(given, "2000::", 3))
        return false;
    return std::none_of(std::begin(specialV6), std::end(specialV6),
                        [&given](const Block &block) { return inSubnet(given, block.net, block.bits); });
}

QList<QHostAddress> OutsideDownload::systemResolve(const QString &host)
{
    const QHostInfo info = QHostInfo::fromName(host);
    return info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{};
}

QCoro::Task<std::optional<QByteArray>> OutsideDownload::get(QUrl url, Policy policy)
{
    // A fresh manager per download: no cookies, no cache, nothing kept between downloads, and no proxy
    // between us and the checked address.
    const Later<QNetworkAccessManager> network(new QNetworkAccessManager);
    network->setProxy(QNetworkProxy::NoProxy);
    for (int hop = 0;; ++hop) {
        std::optional<QHostAddress> address;
        if (hop <= policy.maxRedirects && allowedScheme(url)) {
            // A lookup that does not answer within the limit counts as refused; it ends on its worker.
            QFuture<std::optional<QHostAddress>> resolved =
                QtConcurrent::run(lookupPool(), checkedAddress, url.host(), policy.resolve, policy.allowed);
            QFutureWatcher<std::optional<QHostAddress>> watcher;
            watcher.setFuture(resolved);
            bool answered = resolved.isFinished();
            if (!answered) {
                const auto finished = co_await qCoro(&watcher, &QFutureWatcher<std::optional<QHostAddress>>::finished,
                                                     policy.limit);
                answered = finished.has_value();
            }
            if (answered)
                address = resolved.result();
        }
        if (!address) {
            HKW_DEBUG("outside-download") << "Address refused:" << Log::priv(url.toString());
            co_return std::nullopt;
        }
        const Later<QNetworkReply> reply(network->get(pinnedRequest(url, *address, policy)));
        // A body past the cap is cut off as soon as it passes it.
        bool tooLarge = false;
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                         [r = reply.get(), &tooLarge, max = policy.maxBytes](qint64 received, qint64 total) {
                             if (received > max || total > max) {
                                 tooLarge = true;
                                 r->abort();
                             }
                         });
        co_await qCoro(reply.get()).waitForFinished(policy.limit);
        if (!reply->isFinished())
            reply->abort();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (isRedirect(status)) {
            const QUrl next = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location"), QUrl::StrictMode));
            if (!next.isValid())
                co_return std::nullopt;
            url = next;
            continue;
        }
        if (tooLarge || reply->error() != QNetworkReply::NoError || status != 200) {
            HKW_DEBUG("outside-download") << "Download failed:" << Log::priv(url.toString()) << status
                                          << reply->error();
            co_return std::nullopt;
        }
        QByteArray body = reply->readAll();
        if (body.size() > policy.maxBytes)
            co_return std::nullopt;
        co_return body;
    }
}
