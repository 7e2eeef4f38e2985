// How long the client takes from a frame written by the stub server to the decoded event, and how many
// frames it decodes per second, over the loopback.
#include "StubServer.h"
#include "api/ApiClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Results
{
    std::vector<double> latenciesMs;
    double framesPerSecond = 0;
    bool done = false;
    bool failed = false;
};

QCoro::Task<QString> benchToken()
{
    co_return QStringLiteral("bench-token");
}

QByteArray frame(int i)
{
    const Json alert{{"eventId", "6f1c2a7e-0000-4000-8000-" + std::to_string(100000000000 + i)},
                     {"ruleId", "rule-sales"},
                     {"title", "Nova venda"},
                     {"body", "R$ 129,90 · Loja Centro · pedido 48213"},
                     {"soundKey", "cash"},
                     {"urgency", "high"},
                     {"level", "done"},
                     {"colors", Json::array({"#22C55E", "#16A34A"})},
                     {"durationMs", 4200},
                     {"firedAt", "2026-12-16T05:56:49.123Z"}};
    return "id: " + QByteArray::number(i) + "\ndata: " + json::dump(alert) + "\n\n";
}

QCoro::Task<void> run(ApiClient *client, StubServer *server, int latencyFrames, int burstFrames, Results *results)
{
    try {
        auto stream = co_await client->alertStream(std::nullopt);
        // Warm up.
        for (int i = 0; i < 100; ++i) {
            server->pushRaw(frame(i));
            co_await stream->next();
        }
        // One frame at a time: written, then awaited.
        for (int i = 0; i < latencyFrames; ++i) {
            const QByteArray bytes = frame(i);
            const auto start = Clock::now();
            server->pushRaw(bytes);
            auto event = co_await stream->next();
            const auto end = Clock::now();
            if (!event || !event->alert) {
                results->failed = true;
                break;
            }
            results->latenciesMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        // A burst: everything written in chunks of 100 frames, then taken.
        std::vector<QByteArray> chunks;
        for (int i = 0; i < burstFrames; i += 100) {
            QByteArray chunk;
            for (int j = i; j < std::min(i + 100, burstFrames); ++j)
                chunk += frame(j);
            chunks.push_back(chunk);
        }
        const auto start = Clock::now();
        for (const auto &chunk : chunks)
            server->pushRaw(chunk);
        int received = 0;
        while (received < burstFrames) {
            auto event = co_await stream->next();
            if (!event) {
                results->failed = true;
                break;
            }
            ++received;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        results->framesPerSecond = received / seconds;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_stream: %s\n", error.what());
        results->failed = true;
    }
    results->done = true;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StubServer server;
    if (!server.isListening()) {
        std::fprintf(stderr, "bench_stream: cannot listen on 127.0.0.1\n");
        return 1;
    }
    AppConfig config;
    config.apiBaseURL = server.url();
    ApiClient client(config, [] { return benchToken(); });

    Results results;
    auto task = run(&client, &server, 3000, 20000, &results);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (results.done)
            loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(50000, &loop, &QEventLoop::quit);
    loop.exec();
    if (!results.done || results.failed || results.latenciesMs.empty()) {
        std::fprintf(stderr, "bench_stream: did not complete\n");
        return 1;
    }
    std::printf("figure write_to_event_median %.4f ms\n", percentile(results.latenciesMs, 0.5));
    std::printf("figure write_to_event_p99 %.4f ms\n", percentile(results.latenciesMs, 0.99));
    std::printf("figure frames_per_second %.0f frames/s\n", results.framesPerSecond);
    return 0;
}
