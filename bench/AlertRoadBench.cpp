// The whole alert road on the loopback: from the stub server writing an alert frame on the event stream,
// through the app model's delivery decision and the overlay, to the band's first painted frame and to the
// alert's sound starting. Prints the median and 99th percentile over a few hundred alerts.
//
// Runs on the display it finds (the offscreen platform when there is none) and plays through the default
// sound server; without one, the sound figure is left out.

#include "DevServer.h"
#include "StubServer.h"

#include "alerts/OverlayController.h"
#include "alerts/StripeView.h"
#include "app/AppModel.h"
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
#include <optional>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

class BenchSession final : public SessionSource
{
public:
    QCoro::Task<Restore> restore() override { co_return Restore::restored; }
    QCoro::Task<QString> accessToken() override { co_return QStringLiteral("bench-token"); }
    std::optional<QString> email() const override { return std::nullopt; }
};

QCoro::Task<ProtectedKeychainStore::ReadResult> readNothing(QString)
{
    co_return ProtectedKeychainStore::ReadResult::missing();
}

QCoro::Task<bool> writeNothing(std::optional<QString>, QString)
{
    co_return true;
}

// When the next band frame is painted: the paint itself included.
class FirstPaint : public QObject
{
public:
    std::optional<SteadyClock::time_point> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !qobject_cast<StripeView *>(watched))
            return false;
        watched->event(event);
        if (!painted)
            painted = SteadyClock::now();
        return true;
    }
};

bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(p * double(values.size())));
    return values[std::min(values.size(), std::max<std::size_t>(rank, 1)) - 1];
}

Json watcher()
{
    return Json{{"rule",
                 {{"id", "rule-sales"},
                  {"name", "Vendas"},
                  {"source", {{"provider", "stripe"}}},
                  {"trigger", {{"mode", "every_event"}}},
                  {"delivery", {{"soundKey", "cash"}, {"urgency", "high"}}},
                  {"active", true},
                  {"updatedAt", "2026-12-01T10:00:00Z"}}},
                {"health", "healthy"}};
}

QByteArray frame(const QString &id, int i)
{
    const Json alert{{"eventId", id.toStdString()},
                     {"ruleId", "rule-sales"},
                     {"title", "Nova venda"},
                     {"body", "Loja Centro · pedido " + std::to_string(48000 + i)},
                     {"soundKey", "cash"},
                     {"urgency", "high"},
                     {"level", "done"},
                     {"durationMs", 4200}};
    return QByteArray::fromStdString(alert.dump());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The diagnostics log and settings of this run go to a folder of its own.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QApplication app(argc, argv);
    UserDefaults::setStandard(std::make_shared<MemoryDefaults>());

    StubServer server;
    DevServer dev(&server);
    server.route("GET", QStringLiteral("/v1/monitors"), StubReply::json(Json::array({watcher()})));

    AppModel::Dependencies deps;
    AppConfig config;
    config.apiBaseURL = server.url();
    deps.config = config;
    deps.makeSession = [](const AppConfig &) -> std::unique_ptr<SessionSource> { return std::make_unique<BenchSession>(); };
    deps.readSaved = readNothing;
    deps.writeSaved = writeNothing;
    deps.installStorageHelper = [] {};
    AppModel model(std::move(deps));

    FirstPaint paint;
    app.installEventFilter(&paint);
    std::optional<SteadyClock::time_point> soundStarted;
    OverlayController::Telemetry report = model.overlay().onTelemetry;
    model.overlay().onTelemetry = [&soundStarted, report](const Alert &alert, const QString &stage) {
        if (stage == QStringLiteral("audio_started") && !soundStarted)
            soundStarted = SteadyClock::now();
        report(alert, stage);
    };

    model.start();
    if (!spinUntil([&] { return model.connection() == AppModel::Connection::listening() && server.streamCount() == 1; }, 10000)) {
        std::fprintf(stderr, "the model did not connect: %s\n", qPrintable(model.connection().text));
        return 1;
    }

    const int warmUp = 20;
    const int alerts = 300;
    std::vector<double> toBand;
    std::vector<double> toSound;
    for (int i = 0; i < warmUp + alerts; ++i) {
        model.overlay().clear();
        // Let the previous alert's follow-ups (receipts, the watcher reload) settle first.
        spinUntil([&] { return model.telemetryInFlight() == 0; }, 2000);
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

    std::printf("platform: %s, alerts: %d, with sound: %zu\n", qPrintable(QGuiApplication::platformName()), alerts, toSound.size());
    std::printf("figure frame_to_band_median %.3f ms\n", percentile(toBand, 0.5));
    std::printf("figure frame_to_band_p99 %.3f ms\n", percentile(toBand, 0.99));
    if (!toSound.empty()) {
        std::printf("figure frame_to_sound_median %.3f ms\n", percentile(toSound, 0.5));
        std::printf("figure frame_to_sound_p99 %.3f ms\n", percentile(toSound, 0.99));
    }
    return 0;
}
