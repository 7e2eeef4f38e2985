// The visual read on the X display. Through the program's own wiring, as the observation engine asks
// for it: one read of a chromium page showing six pictures on a 1920 × 1080 screen, captured, cut and
// classified (capture_classify_median). Then the same on a window of our own with the observer's page
// readers replaced (capture_classify_direct_median), the capture alone (capture_median), and one
// classification of a 224 × 224 picture (classify_224_median). Run it inside scripts/session.
#include "LiveSubjects.h"
#include "StubServer.h"

#include "app/ComputerReaders.h"
#include "platform/Bundle.h"
#include "platform/WindowList.h"
#include "readers/VisualPageObserver.h"
#include "sitevisits/SiteVisitCenter.h"

#include "support/RunTask.h"

#include <QBuffer>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace {

void figure(const char *name, double value, const char *unit)
{
    std::printf("figure %s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Six pictures on a 1920 × 1080 window: drawn discs and a landscape-like gradient, each different.
class PicturesWindow : public QWidget
{
public:
    PicturesWindow()
    {
        setWindowFlag(Qt::FramelessWindowHint);
        setGeometry(0, 0, 1920, 1080);
    }
    static QRect frame(int k) { return QRect(60 + (k % 3) * 620, 60 + (k / 3) * 500, 560, 420); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(240, 240, 240));
        for (int k = 0; k < 6; ++k) {
            const QRect f = frame(k);
            QLinearGradient sky(f.topLeft(), f.bottomLeft());
            sky.setColorAt(0, QColor::fromHsv(200 + 10 * k, 140, 230));
            sky.setColorAt(1, QColor::fromHsv(90 + 8 * k, 160, 150));
            painter.fillRect(f, sky);
            painter.setBrush(QColor::fromHsv(40 * k, 200, 220));
            painter.drawEllipse(f.center(), 60 + 10 * k, 50);
        }
    }
};

QCoro::Task<std::optional<QImage>> noImage(QUrl)
{
    co_return std::nullopt;
}

// Picture k of the window above, as a PNG of its own.
QByteArray picturePng(int k)
{
    PicturesWindow window;
    window.resize(1920, 1080);
    const QImage picture = window.grab(PicturesWindow::frame(k)).toImage();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

void focusLargestWindowOf(qint64 pid)
{
    std::optional<WindowList::Window> best;
    for (const WindowList::Window &w : WindowList::visibleWindows())
        if (w.pid == pid && (!best || w.bounds.width() * w.bounds.height() >= best->bounds.width() * best->bounds.height()))
            best = w;
    if (!best)
        return;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection, best->id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, best->id, XCB_CURRENT_TIME);
    xcb_flush(connection);
    xcb_disconnect(connection);
}

// The engine's image reads of a chromium page with the six pictures, through the readers the program
// installs; the median of the reads that finished with a verdict, or none.
std::optional<double> wiredReadMedian()
{
    StubServer site;
    QString body;
    for (int k = 0; k < 6; ++k) {
        site.route("GET", QStringLiteral("/picture%1.png").arg(k),
                   StubReply::text(200, picturePng(k)).withHeader("Content-Type", "image/png"));
        const QRect f = PicturesWindow::frame(k);
        body += QStringLiteral("<img width=%1 height=%2 style='position:absolute;left:%3px;top:%4px' src='/picture%5.png'>")
                    .arg(f.width())
                    .arg(f.height())
                    .arg(f.x())
                    .arg(f.y())
                    .arg(k);
    }
    site.route("GET", QStringLiteral("/pictures"),
               StubReply::text(200, ("<!doctype html><html><head><title>Pictures</title></head><body style='margin:0;background:#f0f0f0'>"
                                     + body + "</body></html>")
                                        .toUtf8())
                   .withHeader("Content-Type", "text/html"));
    const QString address = site.url().toString() + QStringLiteral("/pictures");
    Browser browser({QStringLiteral("--window-position=0,0"), QStringLiteral("--window-size=1920,1080")});
    browser.open(address);
    std::optional<OpenPage> page;
    for (const OpenPage &p : browser.waitFor(address))
        if (p.url.text() == address && p.element)
            page = p;
    if (!page) {
        std::fprintf(stderr, "bench_visual: chromium's page was not found\n");
        return std::nullopt;
    }
    focusLargestWindowOf(browser.pid());
    spin(1500); // the pictures load and the window takes the keyboard

    SiteVisitCenter center(SiteVisitStorage{}, Clock::system());
    ComputerReaders::install(center);
    runTask(center.prepareVisuals());
    QList<double> reads;
    QString last;
    for (int attempt = 0; attempt < 60 && reads.size() < 12; ++attempt) {
        spin(1100); // past the observer's pacing and its one-second cache
        QElapsedTimer timer;
        timer.start();
        const VisualReading reading = runTask(center.readVisualContent(*page, false));
        const double ms = timer.nsecsElapsed() / 1e6;
        if (reading.kind == VisualReading::Kind::content)
            reads.append(ms);
        else
            last = reading.status;
    }
    if (reads.size() < 4) {
        std::fprintf(stderr, "bench_visual: the engine's read answered \"%s\"\n", qPrintable(last));
        return std::nullopt;
    }
    reads.removeFirst(); // the first read warms the network up
    return median(reads);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (const std::optional<double> wired = wiredReadMedian())
        figure("capture_classify_median", *wired, "ms");
    else
        return 1;
    PicturesWindow window;
    window.show();
    for (int i = 0; i < 200 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    const QRectF region(window.geometry());
    VisualPageObserver::Sources sources = VisualPageObserver::Sources::standard();
    sources.visibleRegions = [region](const OpenPage &) { return QList<QRectF>{region}; };
    sources.media = [region](const OpenPage &, const QRectF &, bool) {
        QList<Media> media;
        for (int k = 0; k < 6; ++k)
            media.append(Media{QRectF(PicturesWindow::frame(k)).translated(region.topLeft()), VisualKind::photo, {}});
        return std::optional<QList<Media>>(media);
    };
    sources.image = noImage;
    ManualClock clock;
    VisualPageObserver observer(sources, clock);
    runTask(observer.prepare());
    if (!observer.ready()) {
        std::fprintf(stderr, "bench_visual: the image classifier could not be loaded\n");
        return 1;
    }
    OpenPage page;
    page.url = *Url::parse(QStringLiteral("https://pictures.example/"));
    page.app = QStringLiteral("bench");

    QList<double> reads;
    for (int i = 0; i < 16; ++i) {
        clock.advance(5); // past the pacing and the cache
        QElapsedTimer timer;
        timer.start();
        const VisualPageObserver::Reading reading = runTask(observer.read(page, false));
        const double ms = timer.nsecsElapsed() / 1e6;
        if (reading.kind != VisualPageObserver::Reading::Kind::content) {
            std::fprintf(stderr, "bench_visual: the read answered \"%s\"\n", qPrintable(reading.status));
            return 1;
        }
        if (i > 0) // the first read warms the network up
            reads.append(ms);
    }
    figure("capture_classify_direct_median", median(reads), "ms");
    {
        QList<double> caps;
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer timer;
            timer.start();
            runTask(VisualPageObserver::capture(region));
            caps.append(timer.nsecsElapsed() / 1e6);
        }
        figure("capture_median", median(caps), "ms");
    }

    auto classifier = ImageClassifier::load(Bundle::resource(QStringLiteral("VisualDetection/NSFWClassifier.onnx")));
    QImage picture = window.grab(PicturesWindow::frame(0)).toImage().scaled(224, 224);
    QList<double> runs;
    for (int i = 0; i < 41; ++i) {
        QElapsedTimer timer;
        timer.start();
        classifier->classify(picture, ImageClassifier::Fit::fill);
        if (i > 0)
            runs.append(timer.nsecsElapsed() / 1e6);
    }
    figure("classify_224_median", median(runs), "ms");
    return 0;
}
