#include "readers/VisualPageObserver.h"

#include "platform/Log.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QHostInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroSignal>

#include <atomic>
#include <chrono>
#include <cmath>

namespace {

QThreadPool *pool(const char *name, int threads)
{
    auto *p = new QThreadPool;
    p->setMaxThreadCount(threads);
    p->setObjectName(QString::fromLatin1(name));
    return p;
}

QThreadPool *capturePool()
{
    static QThreadPool *instance = pool("visual-capture", 1);
    return instance;
}

QThreadPool *downloadPool()
{
    static QThreadPool *instance = pool("visual-download", 3);
    return instance;
}

std::atomic<bool> grabRunning{false};

constexpr auto captureLimit = std::chrono::seconds(4);
constexpr auto downloadLimit = std::chrono::seconds(6);
constexpr int maxRedirects = 5;
// Decoded images larger than this are refused before their pixels are allocated.
constexpr int decodeLimitMegabytes = 128;

} // namespace

QCoro::Task<ScreenCapture::Shot> VisualPageObserver::capture(QRectF region)
{
    if (grabRunning.exchange(true)) {
        HKW_WARN("visual-detection") << "A screen grab is still running; this capture is skipped";
        co_return ScreenCapture::Shot{};
    }
    const QRect pixels = region.toAlignedRect();
    QFuture<ScreenCapture::Shot> future = QtConcurrent::run(capturePool(), [pixels] {
        ScreenCapture::Shot shot = ScreenCapture::grab(pixels);
        grabRunning = false;
        return shot;
    });
    QFutureWatcher<ScreenCapture::Shot> watcher;
    watcher.setFuture(future);
    if (!future.isFinished()) {
        const auto finished = co_await qCoro(&watcher, &QFutureWatcher<ScreenCapture::Shot>::finished, captureLimit);
        if (!finished) {
            HKW_WARN("visual-detection") << "The screen grab did not answer within 4 s";
            co_return ScreenCapture::Shot{};
        }
    }
    co_return future.result();
}

QRect VisualPageObserver::imageRect(const QRectF &frame, const QRectF &region, const QSize &imageSize)
{
    if (region.width() <= 0 || region.height() <= 0)
        return {};
    const double sx = imageSize.width() / region.width();
    const double sy = imageSize.height() / region.height();
    const QRectF scaled((frame.x() - region.x()) * sx, (frame.y() - region.y()) * sy, frame.width() * sx,
                        frame.height() * sy);
    return scaled.toAlignedRect();
}

QImage VisualPageObserver::crop(const QImage &image, const QRectF &region, const QRectF &frame)
{
    const QRect r = imageRect(frame, region, image.size()).intersected(image.rect());
    return r.isEmpty() ? QImage() : image.copy(r);
}

QList<QRectF> VisualPageObserver::tiles(const QRectF &r)
{
    const double w = 0.6 * r.width();
    const double h = 0.6 * r.height();
    const double dx = 0.4 * r.width();
    const double dy = 0.4 * r.height();
    return {r,
            QRectF(r.x(), r.y(), w, h),
            QRectF(r.x() + dx, r.y(), w, h),
            QRectF(r.x(), r.y() + dy, w, h),
            QRectF(r.x() + dx, r.y() + dy, w, h)};
}

bool VisualPageObserver::isPublicAddress(const QHostAddress &given)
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

namespace {

bool allowedScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// Every address the host resolves to must pass; a host that does not resolve fails. Runs on a worker.
bool hostAllowed(const QString &host, const VisualPageObserver::AddressCheck &allowed)
{
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        return false;
    const QList<QHostAddress> addresses = info.addresses();
    return std::all_of(addresses.begin(), addresses.end(), allowed);
}

// The coroutine resumes from inside the reply's own signals: the reply and its manager are deleted
// once control is back in the event loop.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};
template<typename T>
using Later = std::unique_ptr<T, DeleteLater>;

QImage decode(QByteArray body)
{
    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(decodeLimitMegabytes);
    return reader.read();
}

} // namespace

QCoro::Task<std::optional<QImage>> VisualPageObserver::image(QUrl url, AddressCheck allowed)
{
    // A fresh manager per download: no cookies, no cache, nothing kept between pages.
    const Later<QNetworkAccessManager> network(new QNetworkAccessManager);
    QByteArray body;
    for (int hop = 0;; ++hop) {
        bool reachable = hop <= maxRedirects && allowedScheme(url);
        if (reachable) {
            // Named, not a temporary inside the awaited expression: GCC 12 destroys those twice.
            QFuture<bool> resolved = QtConcurrent::run(downloadPool(), hostAllowed, url.host(), allowed);
            reachable = co_await resolved;
        }
        if (!reachable) {
            HKW_DEBUG("visual-detection") << "Image address refused:" << Log::priv(url.toString());
            co_return std::nullopt;
        }
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setTransferTimeout(int(std::chrono::milliseconds(downloadLimit).count()));
        const Later<QNetworkReply> reply(network->get(request));
        // A body past the cap is cut off as soon as it passes it.
        bool tooLarge = false;
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                         [r = reply.get(), &tooLarge](qint64 received, qint64 total) {
                             if (received > maxImageBytes || total > maxImageBytes) {
                                 tooLarge = true;
                                 r->abort();
                             }
                         });
        co_await qCoro(reply.get()).waitForFinished(downloadLimit);
        if (!reply->isFinished())
            reply->abort();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
            const QUrl next = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location"), QUrl::StrictMode));
            if (!next.isValid())
                co_return std::nullopt;
            url = next;
            continue;
        }
        if (tooLarge || reply->error() != QNetworkReply::NoError || status != 200)
            co_return std::nullopt;
        body = reply->readAll();
        break;
    }
    if (body.size() > maxImageBytes)
        co_return std::nullopt;
    QFuture<QImage> decoding = QtConcurrent::run(downloadPool(), decode, body);
    const QImage decoded = co_await decoding;
    if (decoded.isNull())
        co_return std::nullopt;
    co_return decoded;
}
