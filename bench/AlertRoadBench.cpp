// The whole alert road on the loopback: from the stub server writing an alert frame on the event stream,
// through the app model's delivery decision and the overlay, to the band's first painted frame and to the
// alert's sound starting. Prints the median and 99th percentile over a few hundred alerts, and besides
// them: the first alert of the freshly started program (first_alert_to_band), alerts that arrive while
// another band's turn runs, from their frame to their own band (queued_alert_wait, and the part of it
// after their turn began, queued_turn_to_band), and with `--idle <seconds>` one alert after that long
// idle (idle_alert_to_band; 300 for five minutes).
//
// Runs on the display it finds (the offscreen platform when there is none) and plays through the default
// sound server; without one, the sound figure is left out.

#include "BenchModel.h"
#include "DevServer.h"
#include "SalesWatcher.h"
#include "StubServer.h"

#include "alerts/OverlayController.h"
#include "alerts/StripeView.h"
#include "app/AlertIntake.h"
#include "app/AppModel.h"
#include "app/SessionController.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

// When a band frame is first painted, for each alert: the paint itself included.
class FirstPaint : public QObject
{
public:
    std::optional<SteadyClock::time_point> painted;
    std::map<QString, SteadyClock::time_point> byAlert;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *view = qobject_cast<StripeView *>(watched);
        if (event->type() != QEvent::Paint || !view)
            return false;
        watched->event(event);
        const auto now = SteadyClock::now();
        if (!painted)
            painted = now;
        byAlert.try_emplace(view->alert().id, now);
        return true;
    }
};

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(p * double(values.size())));
    return values[std::min(values.size(), std::max<std::size_t>(rank, 1)) - 1];
}

QByteArray frame(const QString &id, int i, int durationMs = 4200)
{
    Json alert = saleAlert(id, i);
    alert["durationMs"] = durationMs;
    return QByteArray::fromStdString(alert.dump());
}

} // namespace

double msBetween(SteadyClock::time_point from, SteadyClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

int main(int argc, char **argv)
{
    double idleSeconds = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--idle")
            idleSeconds = QByteArray(argv[i + 1]).toDouble();
    }
    QTemporaryDir home;
    prepareBenchRun(home);
    QApplication app(argc, argv);
    UserDefaults::setStandard(std::make_shared<MemoryDefaults>());

    StubServer server;
    DevServer dev(&server);
    server.route("GET", QStringLiteral("/v1/monitors"), StubReply::json(Json::array({salesWatcher()})));

    AppModel model(benchDependencies(server.url()));

    FirstPaint paint;
    app.installEventFilter(&paint);
    std::optional<SteadyClock::time_point> soundStarted;
    std::map<QString, SteadyClock::time_point> turnBegan;
    OverlayController::Telemetry report = model.overlay().onTelemetry;
    model.overlay().onTelemetry = [&soundStarted, &turnBegan, report](const Alert &alert, const QString &stage) {
        if (stage == QStringLiteral("audio_started") && !soundStarted)
            soundStarted = SteadyClock::now();
        if (stage == QStringLiteral("audio_started") || stage == QStringLiteral("audio_failed") || stage == QStringLiteral("muted"))
            turnBegan.try_emplace(alert.id, SteadyClock::now());
        report(alert, stage);
    };
    // One alert, frame to band: nothing on screen before it.
    auto oneAlert = [&](int i) -> std::optional<double> {
        model.overlay().clear();
        spinUntil([&] { return model.intake().telemetryInFlight() == 0; }, 2000);
        QCoreApplication::processEvents();
        paint.painted.reset();
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const auto written = SteadyClock::now();
        server.pushEvent(frame(id, i));
        if (!spinUntil([&] { return paint.byAlert.count(id) > 0; }, 3000))
            return std::nullopt;
        return msBetween(written, paint.byAlert.at(id));
    };

    model.start();
    if (!spinUntil([&] { return model.session().connection() == SessionController::Connection::listening() && server.streamCount() == 1; }, 10000)) {
        std::fprintf(stderr, "the model did not connect: %s\n", qPrintable(model.session().connection().text));
        return 1;
    }

    // The first alert of the freshly started program, once its start-up work has run.
    spinUntil([] { return false; }, 500);
    const std::optional<double> firstAlert = oneAlert(0);
    if (!firstAlert) {
        std::fprintf(stderr, "the first alert: no band was painted\n");
        return 1;
    }

    const int warmUp = 20;
    const int alerts = 300;
    std::vector<double> toBand;
    std::vector<double> toSound;
    for (int i = 0; i < warmUp + alerts; ++i) {
        model.overlay().clear();
        // Let the previous alert's follow-ups (receipts, the watcher reload) settle first.
        spinUntil([&] { return model.intake().telemetryInFlight() == 0; }, 2000);
        QCoreApplication::processEvents();
        paint.painted.reset();
        soundStarted.reset();

        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QByteArray bytes = frame(id, i);
        const auto written = SteadyClock::now();
        server.pushEvent(bytes);
        if (!spinUntil([&] { return paint.painted.has_value(); }, 3000)) {
            std::fprintf(stderr, "alert %d: no band was painted\n", i);
            return 1;
        }
        if (i < warmUp)
            continue;
        toBand.push_back(std::chrono::duration<double, std::milli>(*paint.painted - written).count());
        if (soundStarted)
            toSound.push_back(std::chrono::duration<double, std::milli>(*soundStarted - written).count());
    }
    model.overlay().clear();

    // Alerts that wait for a turn: the second of each pair arrives once the first one's band is up.
    std::vector<double> queuedWait;
    std::vector<double> queuedTurnToBand;
    for (int i = 0; i < 20; ++i) {
        model.overlay().clear();
        spinUntil([&] { return model.intake().telemetryInFlight() == 0; }, 2000);
        const QString first = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString second = QUuid::createUuid().toString(QUuid::WithoutBraces);
        server.pushEvent(frame(first, i, 300));
        if (!spinUntil([&] { return paint.byAlert.count(first) > 0; }, 3000)) {
            std::fprintf(stderr, "queued pair %d: no band for the first alert\n", i);
            return 1;
        }
        const auto written = SteadyClock::now();
        server.pushEvent(frame(second, i, 300));
        if (!spinUntil([&] { return paint.byAlert.count(second) > 0; }, 5000)) {
            std::fprintf(stderr, "queued pair %d: no band for the second alert\n", i);
            return 1;
        }
        queuedWait.push_back(msBetween(written, paint.byAlert.at(second)));
        if (turnBegan.count(second))
            queuedTurnToBand.push_back(msBetween(turnBegan.at(second), paint.byAlert.at(second)));
    }
    model.overlay().clear();

    std::optional<double> idleAlert;
    if (idleSeconds > 0) {
        spinUntil([] { return false; }, int(idleSeconds * 1000));
        idleAlert = oneAlert(alerts + 1);
        model.overlay().clear();
    }

    std::printf("platform: %s, alerts: %d, with sound: %zu\n", qPrintable(QGuiApplication::platformName()), alerts, toSound.size());
    std::printf("figure first_alert_to_band %.3f ms\n", *firstAlert);
    std::printf("figure frame_to_band_median %.3f ms\n", percentile(toBand, 0.5));
    std::printf("figure frame_to_band_p99 %.3f ms\n", percentile(toBand, 0.99));
    if (!toSound.empty()) {
        std::printf("figure frame_to_sound_median %.3f ms\n", percentile(toSound, 0.5));
        std::printf("figure frame_to_sound_p99 %.3f ms\n", percentile(toSound, 0.99));
    }
    std::printf("figure queued_alert_wait_median %.3f ms\n", percentile(queuedWait, 0.5));
    std::printf("figure queued_alert_wait_p99 %.3f ms\n", percentile(queuedWait, 0.99));
    if (!queuedTurnToBand.empty()) {
        std::printf("figure queued_turn_to_band_median %.3f ms\n", percentile(queuedTurnToBand, 0.5));
        std::printf("figure queued_turn_to_band_p99 %.3f ms\n", percentile(queuedTurnToBand, 0.99));
    }
    if (idleAlert)
        std::printf("figure idle_alert_to_band %.3f ms\n", *idleAlert);
    return 0;
}
