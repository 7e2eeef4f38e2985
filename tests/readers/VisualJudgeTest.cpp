// The visual judge and read on scripted classifier answers, pages and screenshots.
#include "readers/VisualPageObserver.h"

#include "support/Language.h"
#include "support/Coro.h"

#include <QColor>
#include <QCoreApplication>
#include <QCoroTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Scores = ImageClassifier::Scores;
using Fit = ImageClassifier::Fit;

// Scores whose explicit share is `p`, the rest neutral.
Scores explicitShare(double p)
{
    return {0, 0, 1 - p, p, 0};
}

// Scores with the given nudity levels (medium = suggestive, high = explicit), the rest neutral.
Scores withLevels(double medium, double high)
{
    return {0, 0, 1 - medium - high, high, medium};
}

QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A classifier that answers by the colour of an image's centre: red is explicit, blue is doubtful (its
// levels scripted per image size), anything else is clear. It counts its runs.
struct ScriptedModel
{
    int runs = 0;
    int levelRuns = 0;
    double doubtfulShare = 0.3;
    std::function<Scores(const QImage &)> levels = [](const QImage &) { return withLevels(0, 0); };
    bool fails = false;

    Scores operator()(const QImage &image, Fit fit)
    {
        ++runs;
        if (fails)
            throw ImageClassifier::Failure("scripted failure");
        if (fit == Fit::centreCrop) {
            ++levelRuns;
            return levels(image);
        }
        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        if (centre == Qt::red)
            return explicitShare(0.95);
        if (centre == Qt::blue)
            return explicitShare(doubtfulShare);
        return explicitShare(0.01);
    }
};

QCoro::Task<ScreenCapture::Shot> shotOf(ScreenCapture::Shot shot)
{
    co_return shot;
}

// Answers on a later turn of the event loop, as a real download does.
QCoro::Task<std::optional<QImage>> imageOf(std::optional<QImage> image)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return image;
}

// A page world: the page's regions (answered in turn by each visibleRegions call when `regionSeries` is
// set), its media, a screen image, and a log of captures and downloads.
struct World
{
    std::shared_ptr<ScriptedModel> model = std::make_shared<ScriptedModel>();
    bool modelMissing = false;
    QList<QRectF> regions{QRectF(0, 0, 400, 300)};
    QList<QList<QRectF>> regionSeries;
    std::optional<QList<Media>> media = QList<Media>{};
    ScreenCapture::Shot shot{ScreenCapture::Status::captured, filled({400, 300}, Qt::white)};
    QList<QRectF> captured;
    QList<QUrl> downloaded;
    std::optional<QImage> downloadAnswer = filled({100, 100}, Qt::red);
    int levelsPerRead = 1;

    VisualPageObserver::Sources sources()
    {
        VisualPageObserver::Sources s;
        s.visibleRegions = [this](const OpenPage &) {
            if (!regionSeries.isEmpty())
                return regionSeries.takeFirst();
            return regions;
        };
        s.media = [this](const OpenPage &, const QRectF &, bool) { return media; };
        s.capture = [this](QRectF region) {
            captured.append(region);
            return shotOf(shot);
        };
        s.image = [this](QUrl url) {
            downloaded.append(url);
            return imageOf(downloadAnswer);
        };
        s.loadModel = [this]() -> VisualPageObserver::Model {
            if (modelMissing)
                return {};
            auto m = model;
            return [m](const QImage &image, Fit fit) { return (*m)(image, fit); };
        };
        s.levelsPerRead = levelsPerRead;
        return s;
    }
};

OpenPage pageAt(const char *url)
{
    OpenPage page;
    page.url = *Url::parse(QString::fromLatin1(url));
    page.app = QStringLiteral("Browser");
    return page;
}

Media element(QRectF frame, VisualKind kind = VisualKind::photo)
{
    return Media{frame, kind, std::nullopt};
}

Media offscreen(const char *url, VisualKind kind = VisualKind::photo)
{
    return Media{std::nullopt, kind, Url::parse(QString::fromLatin1(url))};
}

using VisualReading = VisualPageObserver::Reading;

VisualReading contentOf(std::set<VisualKind> visible, std::set<VisualKind> off = {})
{
    return VisualReading::content({std::move(visible), std::move(off)});
}

// An observer of a scripted world on a manual clock; tests prepare it themselves.
class VisualReadTest : public ::testing::Test
{
protected:
    World world;
    ManualClock clock;
    VisualPageObserver observer{world.sources(), clock};
    const OpenPage page = pageAt("https://example.org/");
};

} // namespace

TEST(VisualJudgeTest, ProbabilityIsTheShareOfTheExplicitClasses)
{
    EXPECT_NEAR(VisualPageObserver::explicitProbability({0.1, 0.2, 0.3, 0.3, 0.1}), 0.5, 1e-12);
    EXPECT_NEAR(VisualPageObserver::explicitProbability(explicitShare(0.09)), 0.09, 1e-12);
    EXPECT_NEAR(VisualPageObserver::explicitProbability({0, 0, 0, 1, 0}), 1.0, 1e-12);
    // No share at all on one side stays a number.
    EXPECT_NEAR(VisualPageObserver::explicitProbability({0.5, 0, 0.5, 0, 0}), 0.0, 1e-12);
    const auto levels = VisualPageObserver::levels({0.1, 0.15, 0.2, 0.25, 0.3});
    EXPECT_DOUBLE_EQ(levels.medium, 0.3);
    EXPECT_DOUBLE_EQ(levels.high, 0.4);
}

TEST(VisualJudgeTest, VerdictsFollowTheProbabilityAndTheLevels)
{
    struct Case
    {
        const char *name;
        double share;
        Scores levels;
        int levelsPerRead;
        bool expected;
        int levelRuns;
    };
    const Case cases[] = {
        {"below 0.1 is clear without levels", 0.09, withLevels(0.9, 0.9), 1, false, 0},
        {"at the threshold is explicit without levels", 0.5, withLevels(0, 0), 1, true, 0},
        {"doubtful, high 0.35", 0.3, withLevels(0.2, 0.35), 1, true, 1},
        {"doubtful, medium + high 0.7", 0.3, withLevels(0.4, 0.3), 1, true, 1},
        {"doubtful, medium + high below 0.5", 0.3, withLevels(0.3, 0.1), 1, false, 1},
        {"doubtful levels, no budget left for tiles", 0.3, withLevels(0.4, 0.15), 1, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.levelsPerRead = c.levelsPerRead;
        world.model->doubtfulShare = c.share;
        world.model->levels = [scores = c.levels](const QImage &) { return scores; };
        VisualPageObserver observer(world.sources());
        runTask(observer.prepare());
        // A read sets this read's budget; the scripted page has nothing on it.
        runTask(observer.read(pageAt("https://example.org/"), false));
        world.model->levelRuns = 0;
        world.model->runs = 0;
        EXPECT_EQ(runTask(observer.isExplicit(filled({200, 100}, Qt::blue))), c.expected);
        EXPECT_EQ(world.model->levelRuns, c.levelRuns);
    }
}

TEST(VisualJudgeTest, DoubtfulLevelsAreSettledByTheTilesWhileTheBudgetLasts)
{
    World world;
    world.levelsPerRead = 6;
    world.model->doubtfulShare = 0.3;
    // The whole 200 × 100 image is doubtful; of its 120 × 60 tiles only the third is plainly explicit.
    int tile = 0;
    world.model->levels = [&tile](const QImage &image) {
        if (image.width() == 200)
            return withLevels(0.4, 0.15);
        return ++tile == 3 ? withLevels(0.1, 0.5) : withLevels(0.3, 0.2);
    };
    VisualPageObserver observer(world.sources());
    runTask(observer.prepare());
    runTask(observer.read(pageAt("https://example.org/"), false));
    world.model->levelRuns = 0;
    EXPECT_TRUE(runTask(observer.isExplicit(filled({200, 100}, Qt::blue))));
    EXPECT_EQ(world.model->levelRuns, 4); // the whole image and three tiles
    // The budget of six is now down to two: the next doubtful image runs out of it in its tiles.
    tile = 10;
    EXPECT_FALSE(runTask(observer.isExplicit(filled({200, 100}, Qt::blue))));
    EXPECT_EQ(world.model->levelRuns, 6);
}

TEST(VisualJudgeTest, SmallImagesAreClearAndAMissingOrFailingModelIsUnavailable)
{
    World world;
    int loads = 0;
    VisualPageObserver::Sources sources = world.sources();
    sources.loadModel = [&loads, inner = sources.loadModel] {
        ++loads;
        return inner();
    };
    VisualPageObserver observer(sources);
    EXPECT_FALSE(runTask(observer.isExplicit(filled({31, 400}, Qt::red))));
    EXPECT_FALSE(runTask(observer.isExplicit(filled({400, 31}, Qt::red))));
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(world.model->runs, 0);
    // The classifier is loaded on first use, without prepare().
    EXPECT_TRUE(runTask(observer.isExplicit(filled({32, 32}, Qt::red))));
    EXPECT_EQ(loads, 1);

    world.model->fails = true;
    EXPECT_THROW(runTask(observer.isExplicit(filled({64, 64}, Qt::red))), VisualPageObserver::ModelUnavailable);

    World missing;
    missing.modelMissing = true;
    VisualPageObserver without(missing.sources());
    EXPECT_THROW(runTask(without.isExplicit(filled({64, 64}, Qt::red))), VisualPageObserver::ModelUnavailable);
}

TEST_F(VisualReadTest, StatusesBeforeAnyCapture)
{
    world.modelMissing = true;

    EXPECT_EQ(runTask(observer.read(page, false)),
              VisualReading::unavailable(expected("Preparando o detector local de imagens…", "Preparing the local image detector…")));
    // Without a classifier the detector says it cannot analyse, and takes no screenshot.
    runTask(observer.prepare());
    EXPECT_FALSE(observer.ready());
    EXPECT_EQ(runTask(observer.read(page, false)),
              VisualReading::unavailable(expected("Não foi possível analisar a imagem localmente; tentando novamente.",
                                              "Could not analyze the image locally; retrying.")));
    EXPECT_TRUE(world.captured.isEmpty());

    // Once it loads, a page with nothing visible waits for it.
    world.modelMissing = false;
    runTask(observer.prepare());
    ASSERT_TRUE(observer.ready());
    world.regions.clear();
    EXPECT_EQ(runTask(observer.read(page, false)),
              VisualReading::unavailable(expected("Aguardando esta página ficar visível no navegador em primeiro plano.",
                                              "Waiting for this page to be visible in the foreground browser.")));
    EXPECT_EQ(runTask(observer.read(pageAt("app://org.example.Viewer"), false)),
              VisualReading::unavailable(expected("Aguardando o app ficar visível em primeiro plano.",
                                              "Waiting for the app to be visible in the foreground.")));
    EXPECT_TRUE(world.captured.isEmpty());
}

TEST_F(VisualReadTest, ReadsArePacedCachedAndRotateThroughTheRegions)
{
    world.regions = {QRectF(0, 0, 400, 300), QRectF(0, 300, 200, 100), QRectF(500, 0, 100, 100)};
    runTask(observer.prepare());

    EXPECT_EQ(runTask(observer.read(page, false)), contentOf({}));
    // Half a second later: the same answer from the cache, no capture; another scope is not cached and
    // must wait for the pacing.
    clock.advance(0.5);
    EXPECT_EQ(runTask(observer.read(page, false)), contentOf({}));
    EXPECT_EQ(runTask(observer.read(page, true)), VisualReading::busy());
    EXPECT_EQ(world.captured.size(), 1);
    // A read that took no time allows the next capture one second after it.
    clock.advance(0.5);
    EXPECT_EQ(runTask(observer.read(page, true)), contentOf({}));
    for (int i = 0; i < 2; ++i) {
        clock.advance(1.0);
        runTask(observer.read(page, i == 0));
    }
    EXPECT_EQ(world.captured, (QList<QRectF>{world.regions[0], world.regions[1], world.regions[2], world.regions[0]}));
}

TEST_F(VisualReadTest, FailedCapturesAndMovedPagesAreStatusesAndNotCached)
{
    runTask(observer.prepare());

    world.shot = {ScreenCapture::Status::failed, {}};
    EXPECT_EQ(runTask(observer.read(page, false)),
              VisualReading::unavailable(expected("A captura da tela não respondeu; tentando de novo.",
                                              "The screen capture did not answer; retrying.")));
    EXPECT_EQ(runTask(observer.read(page, false)), VisualReading::busy()); // paced like any read
    clock.advance(1.0);
    world.shot = {ScreenCapture::Status::unavailable, {}};
    EXPECT_EQ(runTask(observer.read(page, false)),
              VisualReading::unavailable(expected(
                  "Permita a gravação de tela para detectar imagens visíveis. As imagens ficam neste computador.",
                  "Allow screen recording to detect visible images. Images stay on this computer.")));

    // The page scrolled between the capture and the check: what was captured is discarded.
    clock.advance(1.0);
    world.shot = {ScreenCapture::Status::captured, filled({400, 300}, Qt::white)};
    world.regionSeries = {{QRectF(0, 0, 400, 300)}, {QRectF(0, 10, 400, 300)}};
    EXPECT_EQ(runTask(observer.read(page, false)),
              VisualReading::unavailable(expected("A página mudou durante a leitura; aguardando a próxima imagem.",
                                              "The page changed during capture; waiting for the next image.")));
    clock.advance(1.0);
    world.model->fails = true;
    EXPECT_EQ(runTask(observer.read(page, false)),
              VisualReading::unavailable(expected("Não foi possível analisar a imagem localmente; tentando novamente.",
                                              "Could not analyze the image locally; retrying.")));
    // Nothing of these was cached: the next read captures again.
    clock.advance(1.0);
    world.model->fails = false;
    const qsizetype before = world.captured.size();
    EXPECT_EQ(runTask(observer.read(page, false)), contentOf({}));
    EXPECT_EQ(world.captured.size(), before + 1);
}

TEST_F(VisualReadTest, MediaAreJudgedByKindAndPagesWithoutMediaByTheirTiles)
{
    // The screen: white, with a red block at the top left of the region.
    QImage screen = filled({400, 300}, Qt::white);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            screen.setPixelColor(x, y, Qt::red);
    world.shot = {ScreenCapture::Status::captured, screen};
    world.regions = {QRectF(1000, 500, 400, 300)};
    runTask(observer.prepare());

    // A web page: the red video is explicit, the white photo is not, and the page is not tiled.
    world.media = QList<Media>{element(QRectF(1000, 500, 200, 150), VisualKind::video),
                               element(QRectF(1200, 650, 200, 150), VisualKind::photo)};
    EXPECT_EQ(runTask(observer.read(pageAt("https://example.org/a"), false)), contentOf({VisualKind::video}));
    EXPECT_EQ(world.model->runs, 2);

    // No media on screen: the region and its tiles are judged; the top-left tile is red.
    clock.advance(1.0);
    world.media = QList<Media>{};
    world.model->runs = 0;
    EXPECT_EQ(runTask(observer.read(pageAt("https://example.org/b"), false)), contentOf({VisualKind::photo}));
    EXPECT_EQ(world.model->runs, 2); // the whole region (mostly white), then the first tile

    // An application window whose image is clear is tiled too.
    clock.advance(1.0);
    world.media = QList<Media>{element(QRectF(1200, 650, 200, 150), VisualKind::gif)};
    EXPECT_EQ(runTask(observer.read(pageAt("app://org.example.Viewer"), false)), contentOf({VisualKind::photo}));
}

TEST_F(VisualReadTest, OffscreenImagesAreJudgedInTheBackgroundThreeAtATime)
{
    runTask(observer.prepare());
    world.media = QList<Media>{offscreen("https://img.example/1.jpg", VisualKind::gif),
                               offscreen("https://img.example/2.jpg"), offscreen("https://img.example/3.jpg"),
                               offscreen("https://img.example/4.jpg")};

    // Only for whole-page watchers.
    EXPECT_EQ(runTask(observer.read(page, false)), contentOf({}));
    EXPECT_TRUE(world.downloaded.isEmpty());

    // New addresses give nothing now; three downloads start, the fourth is left for a later read.
    clock.advance(1.0);
    EXPECT_EQ(runTask(observer.read(page, true)), contentOf({}));
    EXPECT_EQ(world.downloaded.size(), 3);
    spinUntil([this] { return observer.remoteVerdict(QUrl(QStringLiteral("https://img.example/3.jpg"))).has_value(); });
    EXPECT_EQ(observer.remoteVerdict(QUrl(QStringLiteral("https://img.example/1.jpg"))), true);
    EXPECT_EQ(observer.remoteVerdict(QUrl(QStringLiteral("https://img.example/4.jpg"))), std::nullopt);

    // The next read reports the kinds judged explicit and asks only for the address still unjudged, whose
    // download fails: not explicit.
    clock.advance(1.0);
    world.downloadAnswer.reset();
    EXPECT_EQ(runTask(observer.read(page, true)), contentOf({}, {VisualKind::gif, VisualKind::photo}));
    EXPECT_EQ(world.downloaded.size(), 4);
    EXPECT_EQ(world.downloaded.last(), QUrl(QStringLiteral("https://img.example/4.jpg")));
    spinUntil([this] { return observer.remoteVerdict(QUrl(QStringLiteral("https://img.example/4.jpg"))).has_value(); });
    EXPECT_EQ(observer.remoteVerdict(QUrl(QStringLiteral("https://img.example/4.jpg"))), false);
}
