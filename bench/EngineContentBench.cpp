// Content watching's figures for bench_engine: the main thread's slice of one content task over page text of
// 1k, 10k and 24k characters, the reads, judgements and saves per minute of 20 content watchers over 100
// pages, and the resident memory after a simulated hour at that load. Pages carry their text (as kept pages
// and notification lists do), so every step of a task runs on the main thread and is measured.
#include "platform/Clock.h"
#include "sitevisits/SiteVisitCenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct NoInhibitor : SleepInhibitor
{
    bool inhibit(const QString &) override { return true; }
    void release() override {}
};

int writes = 0;

SiteVisitStorage countingStorage()
{
    SiteVisitStorage storage;
    storage.read = [](QString) -> QCoro::Task<SiteVisitStorage::Reading> {
        co_return SiteVisitStorage::Reading{SiteVisitStorage::Reading::Kind::none, {}};
    };
    storage.write = [](QString, QString) -> QCoro::Task<bool> {
        ++writes;
        co_return true;
    };
    return storage;
}

void runTask(QCoro::Task<void> task)
{
    bool done = false;
    auto drive = [](QCoro::Task<void> t, bool *d) -> QCoro::Task<void> {
        co_await std::move(t);
        *d = true;
    };
    auto driver = drive(std::move(task), &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

std::unique_ptr<SiteVisitCenter> makeCenter(Clock &clock)
{
    SiteVisitCenter::Observation observation;
    observation.sleepInhibitor = std::make_unique<NoInhibitor>();
    auto center = std::make_unique<SiteVisitCenter>(countingStorage(), clock, std::move(observation));
    center->selectAccount(QStringLiteral("bench"));
    runTask(center->loaded());
    center->semanticContentMatches = [](SiteVisitRequest request, QString current, std::optional<QString> previous, double,
                                        std::optional<double>, double) -> QCoro::Task<QStringList> {
        co_return request.localMatch->matching(current, previous, false);
    };
    return center;
}

void addWatcher(SiteVisitCenter &center, const QString &host)
{
    SiteVisitRequest request;
    request.color = QStringLiteral("#16A34A");
    request.host = host;
    request.observation = QStringLiteral("page_content");
    request.semanticRequest = QStringLiteral("new orders");
    request.localMatch = json::decode<LocalMatch>(
        Json::parse(R"({"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"pedido"}]}]})"));
    center.watch(request, false);
}

OpenPage page(const QString &address, const QString &text)
{
    OpenPage p;
    p.url = *Url::parse(address);
    p.app = QStringLiteral("Chromium");
    p.bundleIdentifier = QStringLiteral("org.chromium.Chromium");
    p.captured = text;
    return p;
}

// Lines of an order list, about `size` characters, with `serial` making the first line new.
QString orderText(int size, int serial)
{
    QString text = QStringLiteral("Pedido #%1 aguardando pagamento\n").arg(serial);
    for (int line = 0; text.size() < size; ++line)
        text += QStringLiteral("Cliente %1 comprou o item %2 por R$ %3,00\n").arg(line).arg(line * 7).arg(line % 90 + 10);
    return text.left(size);
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, size_t(p * double(values.size()))));
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void contentSlices()
{
    for (int k : {1, 10, 24}) {
        ManualClock clock;
        auto center = makeCenter(clock);
        addWatcher(*center, QStringLiteral("shop.com"));
        // The JSON around the text (its keys, and "\n" for every line feed) takes about 900 characters of the
        // 24,000 a reading may have.
        const int size = k == 24 ? 23'000 : k * 1000;
        std::vector<double> micros;
        for (int i = 0; i < 120; ++i) {
            clock.advance(1.0);
            const QList<OpenPage> open{page(QStringLiteral("https://shop.com/orders"), orderText(size, i))};
            QElapsedTimer timer;
            timer.start();
            runTask(center->check(open, true));
            if (i >= 20)
                micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
        }
        std::printf("figure content_slice_%dk_median %.1f us\n", k, percentile(micros, 0.5));
    }
}

// 20 watchers, 5 pages each; every 10 s one page of a watcher changes, every 60 s with a new order line;
// every minute one page of each watcher closes and another opens in its place.
void contentLoad()
{
    ManualClock clock;
    auto center = makeCenter(clock);
    for (int w = 0; w < 20; ++w)
        addWatcher(*center, QStringLiteral("site%1.com").arg(w));
    std::vector<int> serials(100, 0);
    std::vector<int> generations(100, 0);
    QHash<int, QString> texts;
    int judged = 0;
    const auto judge = center->semanticContentMatches;
    center->semanticContentMatches = [&judged, judge](SiteVisitRequest r, QString c, std::optional<QString> p, double s,
                                                      std::optional<double> o, double n) {
        ++judged;
        return judge(std::move(r), std::move(c), std::move(p), s, o, n);
    };
    int reads = 0;
    QObject::connect(center.get(), &SiteVisitCenter::diagnostic, [&reads](const QString &code, const std::optional<QString> &, std::optional<qint64>) {
        if (code == QLatin1String("captured"))
            ++reads;
    });
    int step = 0;
    auto minute = [&] {
        for (int w = 0; w < 20; ++w)
            generations[size_t(w * 5 + (step / 300) % 5)] += 1;
        for (int i = 0; i < 300; ++i, ++step) {
            clock.advance(0.2);
            if (step % 50 == 0)
                for (int w = 0; w < 20; ++w)
                    serials[size_t(w * 5 + (step / 50) % 5)] += (step % 300 == 0) ? 1000 : 1;
            // The pages' texts are made once and kept while a page shows them, so that the bench's own
            // memory does not grow with the hour.
            if (step % 50 == 0)
                texts.removeIf([&serials](const auto &entry) { return std::find(serials.cbegin(), serials.cend(), entry.key()) == serials.cend(); });
            QList<OpenPage> open;
            for (int p = 0; p < 100; ++p) {
                const int serial = serials[size_t(p)];
                if (!texts.contains(serial))
                    texts.insert(serial, QStringLiteral("Painel %1\n").arg(serial % 1000) + orderText(2000, serial / 1000));
                open.append(page(QStringLiteral("https://site%1.com/p%2-%3").arg(p / 5).arg(p % 5).arg(generations[size_t(p)]),
                                 texts.value(serial)));
            }
            runTask(center->check(open, true));
        }
    };
    minute(); // the baseline readings
    writes = 0;
    judged = 0;
    reads = 0;
    minute();
    std::printf("figure reads_per_min %d count\n", reads);
    std::printf("figure judgements_per_min %d count\n", judged);
    std::printf("figure saves_per_min %d count\n", writes);
    const double early = residentMegabytes();
    double lastQuarter = 0;
    for (int m = 2; m < 60; ++m) {
        if (m == 45)
            lastQuarter = residentMegabytes();
        minute();
    }
    // Closed pages' states are kept up to the page limit of each watcher; once every watcher holds that
    // many, the memory levels off.
    qsizetype states = 0;
    for (const SiteVisitRecord &record : center->storedRecords())
        states += qsizetype(record.pageContents.size());
    std::printf("figure kept_page_states %lld count\n", static_cast<long long>(states));
    std::printf("figure engine_memory_entries %lld count\n", static_cast<long long>(center->engineMemory()));
    std::printf("figure rss_after_hour %.1f MB\n", residentMegabytes());
    std::printf("figure rss_growth_over_hour %.1f MB\n", residentMegabytes() - early);
    std::printf("figure rss_growth_last_quarter_hour %.1f MB\n", residentMegabytes() - lastQuarter);
}

QCoro::Task<bool> slowWrite(ManualClock &clock, double seconds)
{
    co_await clock.sleep(seconds, {});
    ++writes;
    co_return true;
}

// Storage whose writes take `seconds` on the bench's clock, as the storage helper's do on a busy desktop.
SiteVisitStorage slowStorage(ManualClock &clock, double seconds)
{
    SiteVisitStorage storage;
    storage.read = [](QString) -> QCoro::Task<SiteVisitStorage::Reading> {
        co_return SiteVisitStorage::Reading{SiteVisitStorage::Reading::Kind::none, {}};
    };
    storage.write = [&clock, seconds](QString, QString) -> QCoro::Task<bool> { return slowWrite(clock, seconds); };
    return storage;
}

// Writes of the document in the second simulated minute of one watcher, passes every 0.2 s over `open`.
int writesPerMinute(ManualClock &clock, SiteVisitCenter &center, const std::function<QList<OpenPage>(int)> &open)
{
    int step = 0;
    const auto minute = [&] {
        for (int i = 0; i < 300; ++i, ++step) {
            clock.advance(0.2);
            runTask(center.check(open(step), true));
        }
    };
    minute();
    writes = 0;
    minute();
    return writes;
}

// An image watcher whose verdict never changes, and a page whose text changes at every reading.
void writeCadence()
{
    {
        ManualClock clock;
        SiteVisitCenter::Observation observation;
        observation.sleepInhibitor = std::make_unique<NoInhibitor>();
        SiteVisitCenter center(slowStorage(clock, 0.3), clock, std::move(observation));
        center.selectAccount(QStringLiteral("bench"));
        runTask(center.loaded());
        center.visualBrowser = [] { return std::optional<QString>(QStringLiteral("org.chromium.Chromium")); };
        center.readVisualContent = [](OpenPage, bool) -> QCoro::Task<VisualReading> {
            co_return VisualReading{VisualReading::Kind::content, {}, {}, {}};
        };
        SiteVisitRequest request;
        request.color = QStringLiteral("#16A34A");
        request.host = QStringLiteral("photos.example");
        request.observation = QStringLiteral("page_content");
        request.semanticRequest = QStringLiteral("nudity");
        request.visualDetector = QStringLiteral("nudity");
        if (!center.watch(request, false))
            std::fprintf(stderr, "the image watcher was refused\n");
        int verdicts = 0;
        QObject::connect(&center, &SiteVisitCenter::diagnostic, [&verdicts](const QString &code, const std::optional<QString> &, std::optional<qint64>) {
            if (code == QLatin1String("no_match"))
                ++verdicts;
        });
        OpenPage shown;
        shown.url = *Url::parse(QStringLiteral("https://photos.example/album"));
        shown.app = QStringLiteral("Chromium");
        shown.bundleIdentifier = QStringLiteral("org.chromium.Chromium");
        std::printf("figure writes_per_min_unchanged_image %d count\n",
                    writesPerMinute(clock, center, [&shown](int) { return QList<OpenPage>{shown}; }));
        // The verdicts of both minutes (one every 1.2 s), each the same: the watcher was really reading.
        std::printf("figure image_verdicts_in_two_min %d count\n", verdicts);
    }
    {
        ManualClock clock;
        SiteVisitCenter::Observation observation;
        observation.sleepInhibitor = std::make_unique<NoInhibitor>();
        SiteVisitCenter center(slowStorage(clock, 0.4), clock, std::move(observation));
        center.selectAccount(QStringLiteral("bench"));
        runTask(center.loaded());
        center.semanticContentMatches = [](SiteVisitRequest request, QString current, std::optional<QString> previous, double,
                                           std::optional<double>, double) -> QCoro::Task<QStringList> {
            co_return request.localMatch->matching(current, previous, false);
        };
        addWatcher(center, QStringLiteral("shop.com"));
        std::printf("figure writes_per_min_changing_page %d count\n", writesPerMinute(clock, center, [](int step) {
                        return QList<OpenPage>{page(QStringLiteral("https://shop.com/stock"),
                                                    QStringLiteral("Estoque atualizado %1\n").arg(step) + orderText(2000, 0))};
                    }));
    }
}

} // namespace

void contentFigures()
{
    writeCadence();
    contentSlices();
    contentLoad();
}
