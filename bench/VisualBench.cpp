// The visual read on the X display: one 1920 × 1080 capture of a window showing six pictures, cut and
// classified (capture_classify_median), and one classification of a 224 × 224 picture alone
// (classify_224_median). Run it inside scripts/session.
#include "platform/Bundle.h"
#include "readers/VisualPageObserver.h"

#include "support/RunTask.h"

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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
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
    figure("capture_classify_median", median(reads), "ms");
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
