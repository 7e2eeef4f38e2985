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

} // namespace

bool OutsideDownload::isPublicAddress(const QHostAddress &given)
{
    if (given.isNull())
        return false;
    QHostAddress address = given;
    bool mapped = false;
    const quint32 v4 = given.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    if (address.isLoopback() || address.isLinkLocal() || address.isMulticast() || address.isBroadcast()
        || address.isUniqueLocalUnicast() || address.isSiteLocal())
        return false;
    static const std::pair<const char *, int> refused[] = {
        {"0.0.0.0", 8},    {"10.0.0.0", 8},  {"100.64.0.0", 10}, {"127.0.0.0", 8},
        {"169.254.0.0", 16}, {"172.16.0.0", 12}, {"192.168.0.0", 16}, {"::", 128},
    };
    for (const auto &[net, bits] : refused) {
        if (address.isInSubnet(QHostAddress(QString::fromLatin1(net)), bits))
            return false;
    }
    return true;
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
