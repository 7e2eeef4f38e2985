// The cost of drawing one band frame, for the costliest style on the costliest backing, at the widths of
// large screens. Prints "figure frame_<W>x<H> <ms> ms".
#include "alerts/StripeRenderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

Alert costlyAlert(Style style)
{
    Alert alert;
    alert.id = QStringLiteral("bench");
    alert.title = QStringLiteral("Loja Centro");
    alert.body = QStringLiteral("Nova venda de R$ 240,00 · pedido 1042 · cliente novo");
    alert.style = style;
    alert.colors = QStringList{"#25D07A", "#3FA9FF", "#7A5CFF", "#FF8A00"};
    alert.intensity = 0.9;
    alert.speed = 1;
    alert.durationMs = 6000;
    return alert;
}

// Milliseconds per frame: the median of several runs of a few hundred frames, animation time moving on.
double msPerFrame(Style style, StripeBacking backing, QSize size)
{
    const StripeRenderer renderer(costlyAlert(style), backing);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const int frames = 200;
    std::vector<double> runs;
    double t = 0;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < frames; ++i) {
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.draw(painter, size, t, false);
            t += 1.0 / 60.0;
        }
        runs.push_back(double(timer.nsecsElapsed()) / 1e6 / frames);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

void BM_BandFrame(benchmark::State &state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    const StripeRenderer renderer(costlyAlert(Style::aurora), StripeBacking::glass);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    double t = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.draw(painter, size, t, false);
        t += 1.0 / 60.0;
    }
}
BENCHMARK(BM_BandFrame)->Args({3840, 32})->Args({5120, 40})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The costliest style is found on the larger band, then both sizes are measured for it.
    Style costliest = Style::pulse;
    StripeBacking costliestBacking = StripeBacking::solid;
    double worst = -1;
    for (StripeBacking backing : {StripeBacking::solid, StripeBacking::glass}) {
        for (Style style : allCases<Style>()) {
            const double ms = msPerFrame(style, backing, QSize(5120, 40));
            if (ms > worst) {
                worst = ms;
                costliest = style;
                costliestBacking = backing;
            }
        }
    }
    std::printf("costliest style: %s on %s\n", qPrintable(rawValue(costliest)), qPrintable(rawValue(costliestBacking)));
    std::printf("figure frame_3840x32 %.3f ms\n", msPerFrame(costliest, costliestBacking, QSize(3840, 32)));
    std::printf("figure frame_5120x40 %.3f ms\n", msPerFrame(costliest, costliestBacking, QSize(5120, 40)));
    return 0;
}
