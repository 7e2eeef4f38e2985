#pragma once

#include "platform/Clock.h"
#include "platform/ImageClassifier.h"
#include "platform/ScreenCapture.h"
#include "readers/OpenPage.h"
#include "readers/OutsideDownload.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QUrl>

#include <functional>
#include <optional>
#include <set>
#include <stdexcept>

// Reads what a page or application window shows on screen and tells which kinds of explicit images it
// holds: one screenshot of one visible region per read, its media frames cut out and judged by the local
// image classifier, and for whole-page watchers the page's off-screen images downloaded and judged in the
// background. Nothing leaves this computer but those downloads. One observer serves the whole program
// (shared()); it lives on the main thread, and its blocking work runs on named workers: the page readers
// on "visual-read", the screen grab on "visual-capture", the classifier on "visual-classify" (one image at
// a time).
class VisualPageObserver : public QObject
{
    Q_OBJECT
public:
    // Kinds found explicit among what is on screen and among the page's off-screen images.
    struct Sample
    {
        std::set<VisualKind> visible;
        std::set<VisualKind> offscreen;
        bool operator==(const Sample &) const = default;
    };

    // One answer of read(): a status to show instead (unavailable), a finished reading (content), or
    // nothing to report because a read is in flight or too recent (busy).
    struct Reading
    {
        enum class Kind { unavailable, content, busy };
        Kind kind = Kind::busy;
        QString status; // only for unavailable, in the interface language
        Sample sample;  // only for content

        static Reading unavailable(QString status) { return {Kind::unavailable, std::move(status), {}}; }
        static Reading content(Sample sample) { return {Kind::content, {}, std::move(sample)}; }
        static Reading busy() { return {}; }
        bool operator==(const Reading &) const = default;
    };

    // The classifier or its answer is missing: the detector is unavailable.
    struct ModelUnavailable : std::runtime_error
    {
        ModelUnavailable() : std::runtime_error("the local image classifier is unavailable") {}
    };

    // One run of the classifier on an image; called on the "visual-classify" worker only. Throws
    // ImageClassifier::Failure when the image cannot be judged.
    using Model = std::function<ImageClassifier::Scores(const QImage &, ImageClassifier::Fit)>;

    // What the observer uses of the world. The defaults are the page readers, the X display, the image
    // downloads and the classifier among the resources; the blocking ones run on the workers.
    struct Sources
    {
        std::function<QList<QRectF>(const OpenPage &)> visibleRegions;
        std::function<std::optional<QList<Media>>(const OpenPage &, const QRectF &, bool)> media;
        std::function<QCoro::Task<ScreenCapture::Shot>(QRectF)> capture;
        std::function<QCoro::Task<std::optional<QImage>>(QUrl)> image;
        // An empty Model when the classifier cannot be loaded.
        std::function<Model()> loadModel;
        // Runs of the nudity levels per read; the CPU affords one.
        int levelsPerRead = 1;

        static Sources standard();
    };

    explicit VisualPageObserver(Sources sources = Sources::standard(), Clock &clock = Clock::system());
    ~VisualPageObserver() override;

    // The one observer of the program, made on first use and never released.
    static VisualPageObserver &shared();

    // Loads the classifier once; until it has, reads answer the preparing status. Never throws: a failure
    // is logged and the next call tries again.
    QCoro::Task<void> prepare();
    bool ready() const { return m_ready; }

    // One visual reading of `page`; `wholePage` also judges its off-screen images.
    QCoro::Task<Reading> read(OpenPage page, bool wholePage);

    // Starts background verdicts for off-screen images, at most 3 downloads at a time, each address once.
    void download(QList<QUrl> urls);
    // The verdict of an earlier download (true = explicit), if any.
    std::optional<bool> remoteVerdict(const QUrl &url) const;

    // Whether one image is explicit. Throws ModelUnavailable when the classifier is missing or fails.
    QCoro::Task<bool> isExplicit(QImage image);
    // The nudity levels' verdict on `image`, with its tiles when the whole image is doubtful.
    QCoro::Task<bool> hasNudity(QImage image);
    struct Levels
    {
        double medium = 0;
        double high = 0;
    };
    // One run of the nudity levels within this read's budget; none when it is spent or the image is
    // smaller than 32 pixels either way.
    QCoro::Task<std::optional<Levels>> levelsOf(QImage image);

    // The classifier's probability that an image is explicit: the two-way softmax of the log-probabilities
    // of its explicit classes (hentai, porn) and of the others, which is their share of the total.
    static double explicitProbability(const ImageClassifier::Scores &scores);
    // The nudity levels of the same answer: medium from the suggestive class, high from the explicit ones.
    static Levels levels(const ImageClassifier::Scores &scores);
    // At or above this probability an image is explicit without consulting the levels.
    static constexpr double classifierThreshold = 0.5;

    // A screenshot of `region` (screen pixels) taken on the "visual-capture" worker. A grab that has not
    // answered within 4 s is given up as failed; while it still runs, further captures fail at once
    // instead of piling up behind it.
    static QCoro::Task<ScreenCapture::Shot> capture(QRectF region);

    // The pixel rectangle of the captured image that shows the screen rectangle `frame`, rounded outward.
    static QRect imageRect(const QRectF &frame, const QRectF &region, const QSize &imageSize);
    // The part of `image` (a capture of `region`) that shows `frame`; a null image when nothing of it does.
    static QImage crop(const QImage &image, const QRectF &region, const QRectF &frame);
    // `r` itself, then its four overlapping tiles of 60 % by 60 %: top left, top right, bottom left,
    // bottom right.
    static QList<QRectF> tiles(const QRectF &r);

    // At most `limit` items, continuing where the previous call left `offset` and wrapping to the start.
    template<typename T>
    static QList<T> window(const QList<T> &items, int &offset, int limit)
    {
        const qsizetype n = items.size();
        if (limit >= n) {
            offset = 0;
            return items;
        }
        const qsizetype start = std::max(offset, 0) % n;
        offset = int((start + limit) % n);
        QList<T> picked;
        for (qsizetype i = 0; i < limit; ++i)
            picked.append(items.at((start + i) % n));
        return picked;
    }

    static constexpr qint64 maxImageBytes = 12'000'000;

    // How images are downloaded: at most 12,000,000 bytes, 6 s and 5 redirects, only from public
    // addresses.
    static OutsideDownload::Policy downloadPolicy();

    // The first image at an http or https address, or none: a download that `policy` refuses or that
    // fails (see OutsideDownload::get), or a body that does not decode within the allocation limit.
    static QCoro::Task<std::optional<QImage>> image(QUrl url, OutsideDownload::Policy policy = downloadPolicy());

private:
    struct Cached
    {
        OpenPage page;
        bool wholePage = false;
        double at = 0; // uptime
        Reading value;
    };

    QCoro::Task<ImageClassifier::Scores> run(QImage image, ImageClassifier::Fit fit);
    QCoro::Task<QList<QRectF>> regionsOf(OpenPage page);
    QCoro::Task<void> judgeDownload(QUrl url);
    Reading finish(double start, Reading reading);

    Sources m_sources;
    Clock &m_clock;
    Model m_model;
    bool m_ready = false;
    bool m_prepareFailed = false; // the classifier could not be loaded: the detector is unavailable
    int m_levelsBudget = 0;
    bool m_busy = false;
    double m_nextRead = -1e300; // uptime
    int m_regionOffset = 0;
    int m_mediaOffset = 0;
    std::optional<Cached> m_cached;
    QHash<QUrl, bool> m_remote;
    QSet<QUrl> m_downloading;
};
