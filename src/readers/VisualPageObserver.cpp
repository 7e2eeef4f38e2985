#include "readers/VisualPageObserver.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "readers/NativePageObserver.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroSignal>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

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

// The classifier: one image at a time.
QThreadPool *classifyPool()
{
    static QThreadPool *instance = pool("visual-classify", 1);
    return instance;
}

// The page readers' accessibility messages.
QThreadPool *readPool()
{
    static QThreadPool *instance = pool("visual-read", 1);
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
constexpr int maxJudgedPerRead = 16;
constexpr int maxDownloads = 3;
constexpr qsizetype maxRemoteVerdicts = 2001;
constexpr int smallestJudged = 32;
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

namespace {

QImage decode(QByteArray body)
{
    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(decodeLimitMegabytes);
    return reader.read();
}

} // namespace

OutsideDownload::Policy VisualPageObserver::downloadPolicy()
{
    OutsideDownload::Policy policy;
    policy.maxBytes = maxImageBytes;
    policy.limit = downloadLimit;
    policy.maxRedirects = maxRedirects;
    return policy;
}

QCoro::Task<std::optional<QImage>> VisualPageObserver::image(QUrl url, OutsideDownload::Policy policy)
{
    // Named, not a temporary inside the awaited expression: GCC 12 destroys those twice.
    QCoro::Task<std::optional<QByteArray>> download = OutsideDownload::get(std::move(url), std::move(policy));
    const std::optional<QByteArray> body = co_await std::move(download);
    if (!body)
        co_return std::nullopt;
    QFuture<QImage> decoding = QtConcurrent::run(downloadPool(), decode, *body);
    const QImage decoded = co_await decoding;
    if (decoded.isNull())
        co_return std::nullopt;
    co_return decoded;
}

namespace {

QString permissionText()
{
    return QCoreApplication::translate("VisualPageObserver",
                                       "Allow screen recording to detect visible images. Images stay on this computer.");
}
QString preparingText()
{
    return QCoreApplication::translate("VisualPageObserver", "Preparing the local image detector…");
}
QString pageText()
{
    return QCoreApplication::translate("VisualPageObserver", "Waiting for this page to be visible in the foreground browser.");
}
QString appText()
{
    return QCoreApplication::translate("VisualPageObserver", "Waiting for the app to be visible in the foreground.");
}
QString captureText()
{
    return QCoreApplication::translate("VisualPageObserver", "The screen capture did not answer; retrying.");
}
QString analysisText()
{
    return QCoreApplication::translate("VisualPageObserver", "Could not analyze the image locally; retrying.");
}
QString pageChangedText()
{
    return QCoreApplication::translate("VisualPageObserver", "The page changed during capture; waiting for the next image.");
}

bool tooSmall(const QImage &image)
{
    return image.width() < smallestJudged || image.height() < smallestJudged;
}

// Loads the classifier on the classify worker; an empty model when it cannot.
QCoro::Task<VisualPageObserver::Model> loadOnWorker(std::function<VisualPageObserver::Model()> load)
{
    QFuture<VisualPageObserver::Model> loading = QtConcurrent::run(classifyPool(), [load] {
        try {
            return load();
        } catch (const std::exception &e) {
            HKW_WARN("visual-detection") << "The image classifier could not be loaded:" << e.what();
            return VisualPageObserver::Model{};
        }
    });
    VisualPageObserver::Model model = co_await loading;
    co_return model;
}

} // namespace

VisualPageObserver::Sources VisualPageObserver::Sources::standard()
{
    Sources sources;
    sources.visibleRegions = [](const OpenPage &page) { return NativePageObserver::visibleRegions(page); };
    sources.media = [](const OpenPage &page, const QRectF &region, bool includeOffscreen) {
        return NativePageObserver::media(page, region, includeOffscreen);
    };
    sources.capture = [](QRectF region) { return VisualPageObserver::capture(region); };
    sources.image = [](QUrl url) { return VisualPageObserver::image(std::move(url)); };
    sources.loadModel = []() -> Model {
        std::shared_ptr<ImageClassifier> classifier =
            ImageClassifier::load(Bundle::resource(QStringLiteral("VisualDetection/NSFWClassifier.onnx")));
        if (!classifier)
            return {};
        return [classifier](const QImage &image, ImageClassifier::Fit fit) { return classifier->classify(image, fit); };
    };
    return sources;
}

VisualPageObserver::VisualPageObserver(Sources sources, Clock &clock) : m_sources(std::move(sources)), m_clock(clock) {}

VisualPageObserver::~VisualPageObserver() = default;

VisualPageObserver &VisualPageObserver::shared()
{
    static auto *observer = new VisualPageObserver;
    return *observer;
}

QCoro::Task<void> VisualPageObserver::prepare()
{
    if (m_ready)
        co_return;
    QPointer<VisualPageObserver> self(this);
    const double start = m_clock.uptime();
    QCoro::Task<Model> loading = loadOnWorker(m_sources.loadModel);
    Model model = co_await std::move(loading);
    if (!self)
        co_return;
    if (!model) {
        m_prepareFailed = true;
        HKW_ERROR("visual-detection") << "Local visual model preparation failed";
        co_return;
    }
    if (!m_model)
        m_model = std::move(model);
    m_ready = true;
    m_prepareFailed = false;
    HKW_LOG("visual-detection") << QStringLiteral("Local visual model prepared in %1 ms")
                                       .arg(qint64((m_clock.uptime() - start) * 1000));
}

QCoro::Task<ImageClassifier::Scores> VisualPageObserver::run(QImage image, ImageClassifier::Fit fit)
{
    QPointer<VisualPageObserver> self(this);
    if (!m_model) {
        QCoro::Task<Model> loading = loadOnWorker(m_sources.loadModel);
        Model loaded = co_await std::move(loading);
        if (!self || !loaded)
            throw ModelUnavailable();
        if (!m_model)
            m_model = std::move(loaded);
    }
    QFuture<std::optional<ImageClassifier::Scores>> judging =
        QtConcurrent::run(classifyPool(), [model = m_model, image, fit]() -> std::optional<ImageClassifier::Scores> {
            try {
                return model(image, fit);
            } catch (const std::exception &e) {
                HKW_WARN("visual-detection") << "The image classifier failed:" << e.what();
                return std::nullopt;
            }
        });
    const std::optional<ImageClassifier::Scores> scores = co_await judging;
    if (!scores)
        throw ModelUnavailable();
    co_return *scores;
}

double VisualPageObserver::explicitProbability(const ImageClassifier::Scores &s)
{
    const double explicitShare = s[ImageClassifier::hentai] + s[ImageClassifier::porn];
    const double otherShare = s[ImageClassifier::drawing] + s[ImageClassifier::neutral] + s[ImageClassifier::sexy];
    // The smallest double keeps a share of exactly 0 finite.
    const double n = std::log(std::max(explicitShare, std::numeric_limits<double>::min()));
    const double c = std::log(std::max(otherShare, std::numeric_limits<double>::min()));
    const double m = std::max(n, c);
    return std::exp(n - m) / (std::exp(n - m) + std::exp(c - m));
}

VisualPageObserver::Levels VisualPageObserver::levels(const ImageClassifier::Scores &s)
{
    return {s[ImageClassifier::sexy], s[ImageClassifier::hentai] + s[ImageClassifier::porn]};
}

QCoro::Task<bool> VisualPageObserver::isExplicit(QImage image)
{
    if (tooSmall(image))
        co_return false;
    const ImageClassifier::Scores scores = co_await run(image, ImageClassifier::Fit::fill);
    const double p = explicitProbability(scores);
    if (!std::isfinite(p))
        throw ModelUnavailable();
    if (p < 0.1)
        co_return false;
    if (p >= classifierThreshold)
        co_return true;
    const bool nudity = co_await hasNudity(image);
    co_return nudity;
}

QCoro::Task<bool> VisualPageObserver::hasNudity(QImage image)
{
    const std::optional<Levels> whole = co_await levelsOf(image);
    if (!whole)
        co_return false;
    if (whole->high >= 0.35 || whole->medium + whole->high >= 0.7)
        co_return true;
    if (whole->medium + whole->high < 0.5)
        co_return false;
    // Doubtful: the four corner tiles decide.
    const QList<QRectF> parts = tiles(QRectF(0, 0, image.width(), image.height()));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QRect bounds = parts.at(i).toAlignedRect().intersected(image.rect());
        if (bounds.isEmpty())
            co_return false;
        QCoro::Task<std::optional<Levels>> judging = levelsOf(image.copy(bounds));
        const std::optional<Levels> tile = co_await std::move(judging);
        if (!tile)
            co_return false;
        if (tile->high >= 0.5 || tile->medium + tile->high >= 0.95)
            co_return true;
    }
    co_return false;
}

QCoro::Task<std::optional<VisualPageObserver::Levels>> VisualPageObserver::levelsOf(QImage image)
{
    if (m_levelsBudget <= 0 || tooSmall(image))
        co_return std::nullopt;
    --m_levelsBudget;
    const ImageClassifier::Scores scores = co_await run(image, ImageClassifier::Fit::centreCrop);
    co_return levels(scores);
}

QCoro::Task<QList<QRectF>> VisualPageObserver::regionsOf(OpenPage page)
{
    QFuture<QList<QRectF>> reading =
        QtConcurrent::run(readPool(), [regions = m_sources.visibleRegions, page] { return regions(page); });
    QList<QRectF> found = co_await reading;
    co_return found;
}

VisualPageObserver::Reading VisualPageObserver::finish(double start, Reading reading)
{
    m_busy = false;
    const double now = m_clock.uptime();
    m_nextRead = now + std::min(std::max(2 * (now - start), 1.0), 4.0);
    return reading;
}

QCoro::Task<VisualPageObserver::Reading> VisualPageObserver::read(OpenPage page, bool wholePage)
{
    QPointer<VisualPageObserver> self(this);
    if (!m_ready)
        co_return Reading::unavailable(m_prepareFailed ? analysisText() : preparingText());
    const QList<QRectF> regions = co_await regionsOf(page);
    if (!self)
        co_return Reading::busy();
    if (regions.isEmpty())
        co_return Reading::unavailable(page.isAppWindow() ? appText() : pageText());
    const double start = m_clock.uptime();
    if (m_cached && m_cached->page == page && m_cached->wholePage == wholePage && start - m_cached->at < 1.0)
        co_return m_cached->value;
    if (m_busy || start < m_nextRead)
        co_return Reading::busy();

    m_busy = true;
    m_levelsBudget = m_sources.levelsPerRead;
    const QRectF region = regions.at(m_regionOffset % regions.size());
    m_regionOffset = int((m_regionOffset + 1) % regions.size());

    QCoro::Task<ScreenCapture::Shot> capturing = m_sources.capture(region);
    const ScreenCapture::Shot shot = co_await std::move(capturing);
    if (!self)
        co_return Reading::busy();
    if (shot.status == ScreenCapture::Status::unavailable)
        co_return finish(start, Reading::unavailable(permissionText()));
    if (shot.status != ScreenCapture::Status::captured)
        co_return finish(start, Reading::unavailable(captureText()));

    QFuture<std::optional<QList<Media>>> listing =
        QtConcurrent::run(readPool(), [media = m_sources.media, page, region, wholePage] {
            return media(page, region, wholePage);
        });
    const std::optional<QList<Media>> listed = co_await listing;
    const QList<Media> all = listed.value_or(QList<Media>{});
    if (!self)
        co_return Reading::busy();
    QList<Media> onScreen;
    for (const Media &m : all) {
        if (m.frame)
            onScreen.append(m);
    }
    const QList<Media> judged = window(onScreen, m_mediaOffset, maxJudgedPerRead);

    Sample sample;
    bool failed = false;
    try {
        for (qsizetype i = 0; i < judged.size(); ++i) {
            const Media element = judged.at(i);
            if (sample.visible.count(element.kind))
                continue;
            const QImage cut = crop(shot.image, region, *element.frame);
            if (cut.isNull())
                continue;
            const bool found = co_await isExplicit(cut);
            if (!self)
                co_return Reading::busy();
            if (found)
                sample.visible.insert(element.kind);
        }
        if (judged.isEmpty() || (page.isAppWindow() && !sample.visible.count(VisualKind::photo))) {
            const QList<QRectF> parts = tiles(region);
            for (qsizetype i = 0; i < parts.size(); ++i) {
                const QImage cut = crop(shot.image, region, parts.at(i));
                if (cut.isNull())
                    continue;
                const bool found = co_await isExplicit(cut);
                if (!self)
                    co_return Reading::busy();
                if (found) {
                    sample.visible.insert(VisualKind::photo);
                    break;
                }
            }
        }
    } catch (const ModelUnavailable &) {
        failed = true;
    }
    if (!self)
        co_return Reading::busy();
    if (failed)
        co_return finish(start, Reading::unavailable(analysisText()));

    if (wholePage) {
        QList<QUrl> fresh;
        for (const Media &m : all) {
            if (m.frame || !m.url)
                continue;
            const QUrl url(m.url->text());
            const auto verdict = m_remote.constFind(url);
            if (verdict == m_remote.cend())
                fresh.append(url);
            else if (*verdict)
                sample.offscreen.insert(m.kind);
        }
        download(fresh);
    }
    HKW_DEBUG("visual-detection") << QStringLiteral("Visual frame: %1 %2 ms, media=%3, explicit=%4")
                                         .arg(page.app)
                                         .arg(qint64((m_clock.uptime() - start) * 1000))
                                         .arg(judged.size())
                                         .arg(sample.visible.size());

    const QList<QRectF> after = co_await regionsOf(page);
    if (!self)
        co_return Reading::busy();
    if (!after.contains(region))
        co_return finish(start, Reading::unavailable(pageChangedText()));
    const Reading reading = Reading::content(sample);
    m_cached = Cached{page, wholePage, m_clock.uptime(), reading};
    co_return finish(start, reading);
}

void VisualPageObserver::download(QList<QUrl> urls)
{
    for (const QUrl &url : urls) {
        if (m_downloading.size() >= maxDownloads || m_downloading.contains(url))
            continue;
        m_downloading.insert(url);
        detach(judgeDownload(url), "visual-detection", "an off-screen image's verdict");
    }
}

std::optional<bool> VisualPageObserver::remoteVerdict(const QUrl &url) const
{
    const auto found = m_remote.constFind(url);
    if (found == m_remote.cend())
        return std::nullopt;
    return *found;
}

QCoro::Task<void> VisualPageObserver::judgeDownload(QUrl url)
{
    QPointer<VisualPageObserver> self(this);
    QCoro::Task<std::optional<QImage>> loading = m_sources.image(url);
    const std::optional<QImage> image = co_await std::move(loading);
    if (!self)
        co_return;
    // A failed download or judgement counts as not explicit.
    bool verdict = false;
    if (image) {
        try {
            verdict = co_await isExplicit(*image);
        } catch (const std::exception &) {
            verdict = false;
        }
    }
    if (!self)
        co_return;
    m_downloading.remove(url);
    if (m_remote.size() >= maxRemoteVerdicts)
        m_remote.clear();
    m_remote.insert(url, verdict);
}
