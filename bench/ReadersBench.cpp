// bench_readers: the page readers against real subjects on the session's display (run it inside
// scripts/session): Debian's chromium with 10 tabs in 3 windows, started through its launcher entry after
// the program's own step that lets browsers show their pages, and the reader fixture program.
// Prints the time of one address-monitor scan, of one page-text read of a 20,000-word page, and the
// main thread's longest stall while scans run beside what a pass also does on the main thread: the
// permission check and the notification banners' pages, whose monitor runs meanwhile.
#include "LiveSubjects.h"
#include "StubServer.h"
#include "support/DesktopLauncher.h"

#include "platform/AccessibilityStep.h"
#include "readers/AddressMonitor.h"
#include "readers/NotificationBanners.h"
#include "sitevisits/AccessibilityPermission.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// CPU time of the calling thread, in ms: the main thread's own work, whatever the machine's load.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double percentile(QList<double> values, double share)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty())
        return 0;
    const qsizetype index = std::min<qsizetype>(values.size() - 1, qsizetype(share * double(values.size())));
    return values.at(index);
}

void figure(const char *name, double value, const char *unit)
{
    std::printf("figure %s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

QByteArray longPage()
{
    static const char *words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    QByteArray body = "<!doctype html><html><head><title>Long</title></head><body><main>";
    for (int p = 0; p < 200; ++p) {
        body += "<p>";
        for (int w = 0; w < 100; ++w) {
            body += words[(p + w) % 8];
            body += ' ';
        }
        body += "</p>";
    }
    return body + "</main></body></html>";
}

QCoro::Task<void> scanThenQuit(AddressMonitor *monitor, QEventLoop *loop)
{
    co_await monitor->scan();
    loop->quit();
}

// One scan with the main thread idle in its event loop meanwhile (no polling loop of its own).
void scanOnce(AddressMonitor &monitor)
{
    QEventLoop loop;
    auto task = scanThenQuit(&monitor, &loop);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    // The program's step writes its launcher entries in a folder of the run's own; the browser's profile
    // is the run's too.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    QApplication app(argc, argv);
    try {
        StubServer server;
        for (int i = 1; i <= 9; ++i)
            server.route("GET", QStringLiteral("/tab%1").arg(i),
                         StubReply::text(200, QStringLiteral("<title>Tab %1</title><main><p>Tab %1</p></main>").arg(i).toUtf8())
                             .withHeader("Content-Type", "text/html"));
        server.route("GET", QStringLiteral("/long"), StubReply::text(200, longPage()).withHeader("Content-Type", "text/html"));
        const QString base = server.url().toString();

        Fixture fixture(QStringLiteral("Bench Fixture"), 2);
        const AccessibilityStep::Entries step = AccessibilityStep::make();
        if (step.failed || !step.written.contains(QStringLiteral("chromium.desktop")))
            throw std::runtime_error("the program's step was not made");
        DesktopLauncher browser(QStringLiteral("chromium.desktop"));
        const auto waitFor = [](const QString &address) {
            return pollUntil([] { return NativePageObserver::openPages(); },
                             [&](const QList<OpenPage> &pages) { return hasAddress(pages, address); });
        };
        // Three windows of 4, 3 and 3 tabs; the long page is the active tab of the last one.
        const QStringList windows[] = {{"/tab1", "/tab2", "/tab3", "/tab4"}, {"/tab5", "/tab6", "/tab7"}, {"/tab8", "/tab9", "/long"}};
        for (const QStringList &tabs : windows) {
            if (&tabs == &windows[0])
                browser.launch(base + tabs.first());
            else
                browser.handOver(base + tabs.first(), {QStringLiteral("--new-window")});
            waitFor(base + tabs.first());
            for (const QString &tab : tabs.mid(1))
                browser.handOver(base + tab);
        }
        const QList<OpenPage> pages = waitFor(base + QStringLiteral("/long"));
        // What a pass of the engine does on the main thread besides awaiting the scan.
        AccessibilityPermission permission;
        const auto passWork = [&permission] {
            (void)permission.granted();
            (void)NotificationBanners::shared().pages({QStringLiteral("Mail")}, {QStringLiteral("127.0.0.1")},
                                                      {QStringLiteral("Chromium")}, false);
        };

        // Longest gap between the ticks of a 1 ms timer on the main thread.
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        double stallMax = 0;
        bool measuring = false;
        QTimer ticker;
        ticker.setInterval(1);
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (measuring && lastTick)
                stallMax = std::max(stallMax, (now - lastTick) / 1e6 - 1.0);
            lastTick = now;
        });
        ticker.start();

        AddressMonitor monitor;
        runTask(monitor.scan(), 60000); // the baseline reads every application
        QList<double> scans;
        QList<double> mainCpu;
        for (int i = 0; i < 60; ++i) {
            lastTick = 0;
            measuring = true;
            QElapsedTimer timer;
            timer.start();
            const double cpuBefore = threadCpuMs();
            passWork();
            scanOnce(monitor);
            mainCpu.append(threadCpuMs() - cpuBefore);
            scans.append(timer.nsecsElapsed() / 1e6);
            measuring = false;
            spin(20);
        }
        figure("scan_median", percentile(scans, 0.5), "ms");
        figure("scan_p99", percentile(scans, 0.99), "ms");
        figure("main_stall_max", stallMax, "ms");
        // The main thread's own work per scan (the 1 ms ticker included).
        figure("main_cpu_per_scan_p99", percentile(mainCpu, 0.99), "ms");

        const auto longPage = std::find_if(pages.cbegin(), pages.cend(), [&](const OpenPage &p) {
            return p.url.text() == base + QStringLiteral("/long");
        });
        QList<double> reads;
        int words = 0;
        for (int i = 0; i < 15; ++i) {
            QElapsedTimer timer;
            timer.start();
            const Reading reading = offThread([&] { return NativePageObserver::read(*longPage, false); });
            reads.append(timer.nsecsElapsed() / 1e6);
            if (reading.kind == Reading::Kind::text)
                words = int(reading.text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size());
        }
        figure("read_20k_words_median", percentile(reads, 0.5), "ms");
        std::printf("# words read: %d of 20000\n", words);
        std::printf("# permission granted: %d\n", int(permission.granted()));
        browser.quit();
        const bool turnBusOff = step.busTurnedOn;
        AccessibilityStep::undo(turnBusOff);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_readers: %s\n", error.what());
        return 1;
    }
    return 0;
}
