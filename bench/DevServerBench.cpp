// What one change costs the development server keeping its state on disk, for a small state and for a
// large one: the alert pushed, its history entry kept and its record appended to the log. The figures
// stay close whatever the state's size (the log's folding into the document, once it has grown past the
// document, is rarer than these 500 changes).
#include "DevServer.h"
#include "DevServerStateFile.h"
#include "SignInRoutes.h"
#include "StubServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A state holding `alerts` alerts in its history (about 300 bytes each on disk).
Json stateWith(DevServer &dev, int alerts)
{
    Json state = dev.state();
    Json history = Json::array();
    for (int i = 0; i < alerts; ++i)
        history.push_back(Json{{"id", "alert-" + std::to_string(i)},
                               {"ruleId", "rule-sales"},
                               {"title", "Tollbeck"},
                               {"body", "Nova venda · R$ 129,90 · Loja Centro · pedido " + std::to_string(48213 + i)},
                               {"soundKey", "cash"},
                               {"urgency", "high"},
                               {"firedAt", "2026-12-16T05:56:49.123Z"}});
    state["history"] = std::move(history);
    return state;
}

// The median and the slowest change, in milliseconds, over `changes` alerts pushed onto a state of
// `alerts` alerts kept in a file.
std::pair<double, double> changeCost(int alerts, int changes)
{
    QTemporaryDir dir;
    StubServer server;
    DevServer dev(&server);
    SignInRoutes signIn(&server);
    dev.restore(stateWith(dev, alerts));
    DevServerStateFile file(dir.filePath(QStringLiteral("state.json")));
    file.save(dev, &signIn);
    file.load(dev, &signIn);
    file.keepSaving(dev, &signIn);
    std::vector<double> costs;
    for (int i = 0; i < changes; ++i) {
        const auto start = Clock::now();
        dev.pushTestAlert(QStringLiteral("change %1").arg(i));
        costs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(costs.begin(), costs.end());
    return {costs[costs.size() / 2], costs.back()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (const int alerts : {1000, 300000}) {
        const auto [median, slowest] = changeCost(alerts, 500);
        std::printf("figure change_median_ms_%d_alerts %.3f ms\n", alerts, median);
        std::printf("figure change_max_ms_%d_alerts %.3f ms\n", alerts, slowest);
    }
    return 0;
}
