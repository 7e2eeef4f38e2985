// The watcher list with 500 watchers of mixed kinds on the app model: how long the row list takes to
// derive after one status change, and how busy the main thread is while 50 watchers change status five
// times a second and a view reads the list after every change it is told of. Statuses of this computer's
// watchers change in the observation engine's passes (five a second), each setting the status of every
// watcher it looked at; the first figure is the worst case of one status per turn.
#include "BenchModel.h"
#include "DevServer.h"
#include "StubServer.h"
#include "WatcherFakes.h"
#include "app/AppModel.h"
#include "app/SessionController.h"
#include "app/WatcherListController.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// 300 server watchers of every provider and health, some with values and last alerts.
Json serverWatchers()
{
    const char *providers[] = {"stripe", "site", "youtube", "http", "mcp", "inbound", "system", "device"};
    const char *healths[] = {"healthy", "pending", "degraded", "disconnected", "paused"};
    const std::string lastAlert = QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODate).toStdString();
    Json list = Json::array();
    for (int i = 0; i < 300; ++i) {
        const std::string provider = providers[i % 8];
        Json source{{"provider", provider}};
        if (provider == "http")
            source["http"] = {{"url", "https://www.shop" + std::to_string(i) + ".example/orders"}, {"intervalSeconds", 300}};
        Json monitor{{"rule",
                      {{"id", "rule-" + std::to_string(i)},
                       {"name", "Watcher " + std::to_string(i)},
                       {"source", source},
                       {"trigger", {{"mode", "every_event"}, {"metric", "followers"}}},
                       {"delivery", {{"soundKey", "cash"}, {"urgency", "high"}, {"colors", {"#22AA44"}}}},
                       {"active", i % 17 != 0},
                       {"updatedAt", "2026-12-01T10:00:00Z"}}},
                     {"health", healths[i % 5]},
                     {"healthMessage", "Could not read the source; retrying automatically."},
                     {"currentValue", 1200 + i},
                     {"lastAlertAt", lastAlert}};
        list.push_back(monitor);
    }
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    prepareBenchRun(home);
    QApplication app(argc, argv);
    UserDefaults::setStandard(std::make_shared<MemoryDefaults>());

    StubServer server;
    DevServer dev(&server);
    server.route("GET", QStringLiteral("/v1/monitors"), StubReply::json(serverWatchers()));

    auto visits = std::make_unique<watchers::FakeSiteVisits>();
    auto chats = std::make_unique<watchers::FakePrivateChats>();
    watchers::FakeSiteVisits &local = *visits;
    watchers::FakePrivateChats &privateChats = *chats;
    for (int i = 0; i < 150; ++i) {
        SiteVisitsService::Record record;
        record.id = QUuid::createUuid();
        record.request.host = QStringLiteral("site%1.example").arg(i);
        record.request.browser = QStringLiteral("chromium");
        record.request.color = QStringLiteral("#3366CC");
        if (i % 3 == 0)
            record.request.observation = QStringLiteral("page_content");
        record.title = QStringLiteral("Visits to site%1.example").arg(i);
        record.evidenceLabel = QStringLiteral("Text only");
        record.visits = i;
        local.list.append(record);
    }
    for (int i = 0; i < 50; ++i) {
        PrivateChatsService::Record record;
        record.id = QUuid::createUuid();
        record.request.url = QStringLiteral("https://chat.example/c/%1").arg(i);
        record.request.word = QStringLiteral("word%1").arg(i);
        record.request.color = QStringLiteral("#AA3366");
        privateChats.list.append(record);
    }

    AppModel::Dependencies deps = benchDependencies(server.url());
    deps.siteVisits = std::move(visits);
    deps.privateChats = std::move(chats);
    AppModel model(std::move(deps));
    model.start();
    if (!spinUntil([&] { return model.session().connection() == SessionController::Connection::listening() && model.session().monitors().size() == 300; }, 10000)) {
        std::fprintf(stderr, "the model did not connect: %s\n", qPrintable(model.session().connection().text));
        return 1;
    }
    spinUntil([] { return false; }, 300); // the refresh's follow-ups settle
    const qsizetype rows = model.watcherList().rows().size();
    if (rows != 500) {
        std::fprintf(stderr, "expected 500 rows, got %lld\n", qlonglong(rows));
        return 1;
    }

    // One status change, then the list as a view reads it.
    std::vector<double> derive;
    for (int i = 0; i < 400; ++i) {
        const QUuid id = local.list.at(i % 150).id;
        local.statuses.insert(id, QStringLiteral("Checking page %1").arg(i));
        local.announce();
        const auto start = SteadyClock::now();
        const qsizetype count = model.watcherList().rows().size();
        derive.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
        if (count != 500)
            return 1;
        QCoreApplication::processEvents();
    }
    std::sort(derive.begin(), derive.end());

    // 50 watchers, each changing status five times a second: five passes a second, each setting 50 statuses.
    int views = 0;
    QObject::connect(&model.watcherList(), &WatcherListController::rowsChanged, &model, [&] {
        views += int(model.watcherList().rows().size() > 0);
    });
    int tick = 0;
    QTimer churn;
    churn.setTimerType(Qt::PreciseTimer);
    QObject::connect(&churn, &QTimer::timeout, [&] {
        for (int i = 0; i < 50; ++i) {
            local.statuses.insert(local.list.at(i).id, QStringLiteral("Checking page %1").arg(tick++));
            local.announce();
        }
    });
    const double seconds = 5.0;
    const double cpuBefore = threadCpuSeconds();
    const auto wallBefore = SteadyClock::now();
    churn.start(200);
    spinUntil([] { return false; }, int(seconds * 1000));
    churn.stop();
    const double cpu = threadCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(SteadyClock::now() - wallBefore).count();

    std::printf("rows: %lld, status changes: %d, list changes read: %d\n", qlonglong(rows), tick, views);
    std::printf("figure rows_derive_500_median %.3f ms\n", derive[derive.size() / 2]);
    std::printf("figure rows_derive_500_p99 %.3f ms\n", derive[derive.size() * 99 / 100]);
    std::printf("figure status_churn_busy_pct %.2f %%\n", 100.0 * cpu / wall);
    return 0;
}
