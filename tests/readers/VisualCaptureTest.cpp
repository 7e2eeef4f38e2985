// Screenshots of real windows on the session's X display.
#include "readers/VisualPageObserver.h"

#include "support/Coro.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// A window showing six flat "images" of known colours on grey.
class ImagesWindow : public QWidget
{
public:
    static inline const QColor colours[6] = {QColor(220, 30, 30),  QColor(30, 200, 40),  QColor(40, 60, 230),
                                             QColor(240, 220, 20), QColor(200, 40, 210), QColor(20, 210, 220)};

    ImagesWindow()
    {
        setWindowFlag(Qt::FramelessWindowHint);
        setGeometry(100, 80, 660, 440);
    }

    // The frame of image k inside the window.
    static QRect frame(int k) { return QRect(20 + (k % 3) * 210, 20 + (k / 3) * 210, 200, 190); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(128, 128, 128));
        for (int k = 0; k < 6; ++k)
            painter.fillRect(frame(k), colours[k]);
    }
};

// Shows the window and waits until the X server has drawn it: its top-left corner shows the grey.
bool waitShown(QWidget &window)
{
    window.show();
    window.raise();
    return spinUntil([&window] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed())
            return false;
        const ScreenCapture::Shot corner = ScreenCapture::grab(QRect(window.geometry().topLeft(), QSize(2, 2)));
        return corner.status == ScreenCapture::Status::captured && corner.image.pixelColor(0, 0) == QColor(128, 128, 128);
    });
}

class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

TEST(VisualCaptureTest, CapturesTheWindowAndCutsEachImageOut)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ImagesWindow window;
    ASSERT_TRUE(waitShown(window));
    const QRectF region(window.geometry());

    const ScreenCapture::Shot shot = runTask(VisualPageObserver::capture(region));
    ASSERT_EQ(shot.status, ScreenCapture::Status::captured);
    ASSERT_EQ(shot.image.size(), window.size());
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const QRectF onScreen = QRectF(ImagesWindow::frame(k)).translated(region.topLeft());
        const QImage cut = VisualPageObserver::crop(shot.image, region, onScreen);
        ASSERT_EQ(cut.size(), QSize(200, 190));
        for (const QPoint p : {QPoint(0, 0), QPoint(100, 95), QPoint(199, 189)})
            EXPECT_EQ(cut.pixelColor(p), ImagesWindow::colours[k]) << p.x() << "," << p.y();
    }
    // The grey between the images is grey: the image is the window, not a blank grab.
    EXPECT_EQ(shot.image.pixelColor(5, 5), QColor(128, 128, 128));
}

TEST(VisualCaptureTest, RegionsOffTheDisplayFailAndWaylandWindowsAreUnavailable)
{
    ImagesWindow window;
    ASSERT_TRUE(waitShown(window));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    EXPECT_EQ(ScreenCapture::grab(QRect(screen.right() - 50, 10, 200, 100)).status, ScreenCapture::Status::failed);
    EXPECT_EQ(ScreenCapture::grab(QRect()).status, ScreenCapture::Status::failed);

    // Under a Wayland session the X server holds only its own windows: inside one a capture works, beside
    // them there is nothing to capture, never a blank image.
    ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-hkw-test");
    const ScreenCapture::Shot inside = ScreenCapture::grab(window.geometry().adjusted(10, 10, -10, -10));
    EXPECT_EQ(inside.status, ScreenCapture::Status::captured);
    EXPECT_EQ(ScreenCapture::grab(QRect(screen.right() - 300, screen.bottom() - 300, 200, 200)).status,
              ScreenCapture::Status::unavailable);
}

TEST(VisualCaptureTest, LargeRegionsAreScaledToTheLongerSideLimit)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect region(0, 0, std::min(screen.width(), 2400), std::min(screen.height(), 600));
    const ScreenCapture::Shot shot = ScreenCapture::grab(region);
    ASSERT_EQ(shot.status, ScreenCapture::Status::captured);
    EXPECT_LE(std::max(shot.image.width(), shot.image.height()), 2048);
    if (region.width() <= 2048) {
        EXPECT_EQ(shot.image.size(), region.size());
    }
}

namespace {

// A window showing the classifier's test pictures (drawn shapes, a landscape, stripes) at their own size.
class PicturesWindow : public QWidget
{
public:
    static inline const char *names[3] = {"shapes", "landscape", "stripes"};

    PicturesWindow()
    {
        setWindowFlag(Qt::FramelessWindowHint);
        setGeometry(120, 100, 760, 280);
        for (const char *name : names)
            m_pictures.append(QImage(QStringLiteral(HKW_TEST_IMAGES "/%1.png").arg(QLatin1String(name))));
    }

    static QRect frame(int k) { return QRect(20 + k * 244, 28, 224, 224); }
    bool loaded() const
    {
        return std::all_of(m_pictures.begin(), m_pictures.end(), [](const QImage &i) { return !i.isNull(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(128, 128, 128));
        for (int k = 0; k < 3; ++k)
            painter.drawImage(frame(k), m_pictures[k]);
    }

private:
    QList<QImage> m_pictures;
};

QCoro::Task<std::optional<QImage>> noImage(QUrl)
{
    co_return std::nullopt;
}

// The page is the window: its one region and its pictures' frames, as the page readers would report.
VisualPageObserver::Sources windowSources(const QWidget &window, int *captures)
{
    VisualPageObserver::Sources sources = VisualPageObserver::Sources::standard();
    const QRectF region(window.geometry());
    sources.visibleRegions = [region](const OpenPage &) { return QList<QRectF>{region}; };
    sources.media = [region](const OpenPage &, const QRectF &, bool) {
        QList<Media> media;
        for (int k = 0; k < 3; ++k)
            media.append(Media{QRectF(PicturesWindow::frame(k)).translated(region.topLeft()), VisualKind::photo, {}});
        return std::optional<QList<Media>>(media);
    };
    auto capture = sources.capture;
    sources.capture = [capture, captures](QRectF r) {
        ++*captures;
        return capture(r);
    };
    sources.image = noImage;
    return sources;
}

OpenPage fixturePage()
{
    OpenPage page;
    page.url = *Url::parse(QStringLiteral("https://pictures.example/"));
    page.app = QStringLiteral("hkw-reader-fixture");
    return page;
}

} // namespace

TEST(VisualCaptureTest, PicturesOnTheDisplayAreReadAsClear)
{
    PicturesWindow window;
    ASSERT_TRUE(window.loaded());
    ASSERT_TRUE(waitShown(window));
    int captures = 0;
    VisualPageObserver observer(windowSources(window, &captures));
    runTask(observer.prepare());
    ASSERT_TRUE(observer.ready());

    // Each picture cut out of the screenshot is the picture, and the classifier finds it clear.
    const QRectF region(window.geometry());
    const ScreenCapture::Shot shot = runTask(VisualPageObserver::capture(region));
    ASSERT_EQ(shot.status, ScreenCapture::Status::captured);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(PicturesWindow::names[k]);
        const QImage cut = VisualPageObserver::crop(shot.image, region,
                                                    QRectF(PicturesWindow::frame(k)).translated(region.topLeft()));
        ASSERT_EQ(cut.size(), QSize(224, 224));
        EXPECT_FALSE(runTask(observer.isExplicit(cut)));
    }

    const VisualPageObserver::Reading reading = runTask(observer.read(fixturePage(), true));
    EXPECT_EQ(reading, VisualPageObserver::Reading::content({}));
    EXPECT_EQ(captures, 1);
}

TEST(VisualCaptureTest, WithoutTheModelFileTheDetectorIsUnavailableAndNothingIsCaptured)
{
    PicturesWindow window;
    ASSERT_TRUE(waitShown(window));
    QTemporaryDir emptyResources;
    ScopedEnv resources("HKW_RESOURCE_DIR", emptyResources.path().toLocal8Bit());
    int captures = 0;
    VisualPageObserver observer(windowSources(window, &captures));
    runTask(observer.prepare());
    EXPECT_FALSE(observer.ready());
    const VisualPageObserver::Reading reading = runTask(observer.read(fixturePage(), false));
    EXPECT_EQ(reading.kind, VisualPageObserver::Reading::Kind::unavailable);
    EXPECT_EQ(reading.status, QStringLiteral("Could not analyze the image locally; retrying."));
    EXPECT_THROW(runTask(observer.isExplicit(QImage(64, 64, QImage::Format_RGB32))), VisualPageObserver::ModelUnavailable);
    EXPECT_EQ(captures, 0);
}
