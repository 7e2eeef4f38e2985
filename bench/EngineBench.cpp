// The observation engine of the watchers on this computer: the main thread's time for one pass with W
// plain visit watchers over P open pages, the event loop's lag while passes run five times a second,
// and the time from a page coming into view to the centre's visit callback. Pages come from a callback
// (no accessibility walk), so the figures are the engine's own.
#include "platform/Clock.h"
#include "sitevisits/SiteVisitCenter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct NoInhibitor : SleepInhibitor
{
    bool inhibit(const QString &) override { return true; }
    void release() override {}
};

SiteVisitStorage memoryStorage()
{
    SiteVisitStorage storage;
    storage.read = [](QString) -> QCoro::Task<SiteVisitStorage::Reading> {
        co_return SiteVisitStorage::Reading{SiteVisitStorage::Reading::Kind::none, {}};
    };
    storage.write = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
    return storage;
}

void waitUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

void runTask(QCoro::Task<void> task)
{
    bool done = false;
    auto drive = [](QCoro::Task<void> t, bool *d) -> QCoro::Task<void> {
        co_await std::move(t);
        *d = true;
    };
    auto driver = drive(std::move(task), &done);
    waitUntil([&] { return done; });
}

OpenPage page(const QString &address)
{
    OpenPage p;
    p.url = *Url::parse(address);
    p.app = QStringLiteral("Chromium");
    p.bundleIdentifier = QStringLiteral("org.chromium.Chromium");
    return p;
}

// P pages spread over 1000 hosts; watcher i watches site<i>.com, and every fifth watcher's site is open.
QList<OpenPage> pages(int count)
{
    QList<OpenPage> out;
    for (int i = 0; i < count; ++i)
        out.append(page(QStringLiteral("https://www.host%1.org/articles/%2?ref=feed").arg(i % 1000).arg(i)));
    for (int i = 0; i < 50; i += 5)
        if (!out.isEmpty())
            out[(i * 7) % out.size()] = page(QStringLiteral("https://site%1.com/home").arg(i));
    return out;
}

void addWatchers(SiteVisitCenter &center, int count)
{
    for (int i = 0; i < count; ++i) {
        SiteVisitRequest request;
        request.color = QStringLiteral("#16A34A");
        request.host = QStringLiteral("site%1.com").arg(i);
        center.watch(request, false);
    }
}

std::unique_ptr<SiteVisitCenter> makeCenter(Clock &clock, SiteVisitCenter::Observation observation)
{
    observation.sleepInhibitor = std::make_unique<NoInhibitor>();
    auto center = std::make_unique<SiteVisitCenter>(memoryStorage(), clock, std::move(observation));
    center->selectAccount(QStringLiteral("bench"));
    runTask(center->loaded());
    return center;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, size_t(p * double(values.size()))));
}

// The median main-thread time of one pass with `watchers` plain visit watchers over `list`, after the
// first 20 passes.
double medianPass(int watchers, const QList<OpenPage> &list, int passes)
{
    ManualClock clock;
    auto center = makeCenter(clock, {});
    addWatchers(*center, watchers);
    std::vector<double> micros;
    for (int i = 0; i < passes; ++i) {
        clock.advance(0.2);
        QElapsedTimer timer;
        timer.start();
        runTask(center->check(list, false));
        if (i >= 20)
            micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    return percentile(micros, 0.5);
}

void passTimes()
{
    for (int watchers : {1, 10, 50})
        for (int open : {10, 100, 500})
            std::printf("figure pass_%d_%d_median %.1f us\n", watchers, open, medianPass(watchers, pages(open), 220));
}

// How a pass grows with the number of watchers over 50 open pages: the median pass at 100, 500 and 2,000
// watchers, and the exponent of the growth from 100 to 2,000 (1 is linear).
void passGrowth()
{
    const QList<OpenPage> list = pages(50);
    const auto median = [&list](int watchers) { return medianPass(watchers, list, 120); };
    const double w100 = median(100);
    const double w500 = median(500);
    const double w2000 = median(2000);
    std::printf("figure pass_w100_p50 %.1f us\n", w100);
    std::printf("figure pass_w500_p50 %.1f us\n", w500);
    std::printf("figure pass_w2000_p50 %.1f us\n", w2000);
    std::printf("figure pass_growth_exponent %.2f ratio\n", std::log(w2000 / w100) / std::log(20.0));
}

// The real loops on the system clock with 50 watchers over 500 pages, in the program's event loop on the
// display. A probe thread posts a stamped call to the main thread every millisecond; the time each call waits
// for the loop is its lag. Qt's timers count whole milliseconds, too coarse to time the loop itself.
void loopLag()
{
    const QList<OpenPage> list = pages(500);
    std::atomic<int> passes{0};
    SiteVisitCenter::Observation observation;
    observation.poll = true;
    observation.pages = [list, &passes] {
        ++passes;
        return list;
    };
    auto center = makeCenter(Clock::system(), std::move(observation));
    addWatchers(*center, 50);

    using Steady = std::chrono::steady_clock;
    QObject receiver;
    std::vector<double> lags;
    std::atomic<bool> stop{false};
    std::thread probe([&] {
        Steady::time_point next = Steady::now();
        while (!stop.load()) {
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
            const Steady::time_point posted = Steady::now();
            QMetaObject::invokeMethod(
                &receiver,
                [&lags, posted] { lags.push_back(std::chrono::duration<double, std::milli>(Steady::now() - posted).count()); },
                Qt::QueuedConnection);
        }
    });
    const int passesBefore = passes.load();
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    stop = true;
    probe.join();
    std::printf("figure loop_lag_p99 %.3f ms\n", percentile(lags, 0.99));
    std::printf("figure loop_lag_max %.3f ms\n", *std::max_element(lags.begin(), lags.end()));
    std::printf("figure loop_lag_passes %d count\n", passes.load() - passesBefore);
}

// A watched site comes into view in the pages the loop reads; the time until onVisit.
void pageToVisit()
{
    const QList<OpenPage> without = pages(100);
    QList<OpenPage> with = without;
    with.append(page(QStringLiteral("https://watched.example/now")));
    std::mutex lock;
    bool showing = false;
    QElapsedTimer shownAt;
    SiteVisitCenter::Observation observation;
    observation.poll = true;
    observation.pages = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return showing ? with : without;
    };
    auto center = makeCenter(Clock::system(), std::move(observation));
    SiteVisitRequest request;
    request.color = QStringLiteral("#16A34A");
    request.host = QStringLiteral("watched.example");
    center->watch(request, false);
    std::vector<double> millis;
    int seen = 0;
    QObject::connect(center.get(), &SiteVisitCenter::visited, [&](const SiteVisitOccurrence &) {
        millis.push_back(double(shownAt.nsecsElapsed()) / 1e6);
        ++seen;
    });
    QElapsedTimer run;
    run.start();
    waitUntil([&] { return run.elapsed() > 1000; }); // the first passes make the baseline
    for (int i = 0; i < 20; ++i) {
        // Show the page at a random point of the loop's period.
        const qint64 settle = run.elapsed() + 500 + (i * 37) % 200;
        waitUntil([&] { return run.elapsed() > settle; });
        {
            std::lock_guard<std::mutex> guard(lock);
            showing = true;
            shownAt.start();
        }
        const int before = seen;
        waitUntil([&] { return seen > before; });
        std::lock_guard<std::mutex> guard(lock);
        showing = false;
    }
    std::printf("figure page_to_visit_median %.1f ms\n", percentile(millis, 0.5));
}

} // namespace

// Content watching's figures (EngineContentBench.cpp).
void contentFigures();

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    passTimes();
    passGrowth();
    loopLag();
    pageToVisit();
    contentFigures();
    return 0;
}
