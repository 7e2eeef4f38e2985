// bench_kept_pages: five kept pages of loopback sites in chromium (run it inside scripts/session).
// Prints the main thread's CPU time per pass of the 2 s loop, the memory (PSS) of this program plus
// the browser's processes, and the browser's memory once the kept pages' windows are closed beside that of
// a plain headless chromium showing the same five pages on its own after ours has quit.
#include "StubServer.h"

#include "keptpages/KeptPage.h"
#include "keptpages/KeptPages.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/WebEngine.h"
#include "ui/keptpages/KeptPageWindow.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QStandardPaths>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace {

double percentile(QList<double> values, double share)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty())
        return 0;
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(share * double(values.size()))));
}

// CPU time of the calling thread, in ms: the main thread's own work, whatever the machine's load.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void figure(const char *name, double value, const char *unit)
{
    std::printf("figure %s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

void spinFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// PSS in kB of one process, from smaps_rollup.
double pssKb(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toDouble();
    return 0;
}

// The process and all its descendants.
QList<qint64> tree(qint64 root)
{
    QHash<qint64, QList<qint64>> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children[fields[1].toLongLong()].append(pid);
    }
    QList<qint64> all{root};
    for (qsizetype i = 0; i < all.size(); ++i)
        all += children.value(all[i]);
    return all;
}

double treePssMb(qint64 root)
{
    double pss = 0;
    for (qint64 pid : tree(root))
        pss += pssKb(pid);
    return pss / 1024.0;
}

// A browser's processes by kind ("browser", "renderer", "gpu-process", …) with their PSS in MB.
QString breakdown(qint64 root)
{
    QMap<QString, QList<int>> kinds;
    for (qint64 pid : tree(root)) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The browser writes its children's command lines back as one text; the kind is the --type switch.
        QString kind = QStringLiteral("browser");
        const QByteArray line = file.readAll().replace('\0', ' ');
        if (const qsizetype at = line.indexOf("--type="); at >= 0)
            kind = QString::fromUtf8(line.mid(at + 7, line.indexOf(' ', at) - at - 7));
        kinds[kind].append(int(pssKb(pid) / 1024.0 + 0.5));
    }
    QStringList out;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
        QStringList sizes;
        for (int mb : it.value())
            sizes.append(QString::number(mb));
        out.append(it.key() + QLatin1Char(' ') + sizes.join(QLatin1Char('+')));
    }
    return out.join(QStringLiteral(", "));
}

// A plain headless chromium started as anyone would, with nothing of ours: the first page on its command
// line, the others opened through its DevTools endpoint as new tabs. Returns its process, running.
std::unique_ptr<QProcess> plainHeadless(const QString &profile, const QList<QUrl> &urls)
{
    auto process = std::make_unique<QProcess>();
    QStringList arguments{QStringLiteral("--headless=new"), QStringLiteral("--user-data-dir=") + profile,
                          QStringLiteral("--remote-debugging-port=0")};
    if (::geteuid() == 0)
        arguments << QStringLiteral("--no-sandbox"); // its sandbox does not run as root
    arguments << urls.first().toString();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral("chromium"), arguments);
    if (!process->waitForStarted(10000))
        return nullptr;
    QElapsedTimer wait;
    wait.start();
    QByteArray port;
    while (port.isEmpty() && wait.elapsed() < 30000) {
        spinFor(100);
        QFile file(profile + QStringLiteral("/DevToolsActivePort"));
        if (file.open(QIODevice::ReadOnly))
            port = file.readLine().trimmed();
    }
    QNetworkAccessManager network;
    for (qsizetype i = 1; i < urls.size(); ++i) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/json/new?%2").arg(QString::fromLatin1(port), urls[i].toString())));
        QNetworkReply *reply = network.put(request, QByteArray());
        while (!reply->isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (reply->error() != QNetworkReply::NoError)
            std::printf("headless: opening %s: %s\n", qPrintable(urls[i].toString()), qPrintable(reply->errorString()));
        reply->deleteLater();
    }
    return process;
}

// A plain headless chromium (its own profile, the same switches as ours) showing the pages, each a
// page target of its own as the browser makes them.
QCoro::Task<void> openHeadless(WebEngine *engine, QList<QUrl> urls)
{
    for (const QUrl &url : urls) {
        auto open = engine->openPage(url.toString(), false);
        co_await open;
    }
}

template<typename T>
void await(QCoro::Task<T> task)
{
    bool done = false;
    auto wrapped = [](QCoro::Task<T> t, bool *flag) -> QCoro::Task<void> {
        try {
            co_await t;
        } catch (const std::exception &error) {
            std::printf("headless: %s\n", error.what());
        }
        *flag = true;
    }(std::move(task), &done);
    QElapsedTimer wait;
    wait.start();
    while (!done && wait.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    StubServer site;
    site.route("GET", "/*", [](const StubRequest &request) {
        QByteArray rows;
        for (int i = 0; i < 50; ++i)
            rows += "<li class=row><span>Aprovado</span><br><span>R$ " + QByteArray::number(i) + ",00</span></li>";
        return StubReply::text(200, "<!doctype html><title>" + request.path + "</title><body style='background:#ff0000'><main><ul>" + rows + "</ul></main>")
            .withHeader("Content-Type", "text/html");
    });

    WebEngine engine({dir.path() + "/browser"});
    MemoryDefaults defaults;
    UserDefaults::setStandard(std::make_shared<MemoryDefaults>());
    KeptTabStorage storage(dir.path() + "/KeptPages");
    storage.setKey(QByteArray(32, 'k'));
    KeptPages pages({&engine, &Clock::system(), &defaults, &storage, [] { return false; }, {}});
    pages.setWindowMaker(KeptPageWindow::maker());
    // Five fresh pages first (one host: a kept page would be reused for the next), then keep them all.
    QList<KeptPage *> fresh;
    for (int i = 0; i < 5; ++i)
        fresh.append(pages.pageFor(QUrl(site.url().toString() + QStringLiteral("/shop%1").arg(i))));
    for (KeptPage *page : std::as_const(fresh)) {
        page->terms = {QStringLiteral("Aprovado")};
        QElapsedTimer wait;
        wait.start();
        while (!page->current && wait.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pages.keep(page);
    }

    // Passes as the loop makes them, 2 s apart; the first ones let the pages settle.
    QList<double> passes;
    for (int i = 0; i < 40; ++i) {
        const double start = threadCpuMs();
        pages.step();
        const double ms = threadCpuMs() - start;
        if (i >= 5)
            passes.append(ms);
        spinFor(2000);
    }
    figure("tick_median", percentile(passes, 0.5), "ms");
    figure("tick_p99", percentile(passes, 0.99), "ms");

    // Opening a kept page's window with the browser up, until the page's own colour is on screen there;
    // every window twice, the second time after it was closed.
    QList<double> opens;
    const QList<KeptPage *> twice = pages.pages + pages.pages;
    for (KeptPage *page : twice) {
        QElapsedTimer open;
        open.start();
        KeptPageWindow *window = KeptPageWindow::of(pages.show(page));
        QWidget *area = window->pageArea();
        const auto painted = [area] {
            // Right of the page's text, where only its background shows.
            const QPoint middle = area->mapToGlobal(QPoint(area->width() - 20, area->height() / 2));
            return QGuiApplication::primaryScreen()->grabWindow(0, middle.x(), middle.y(), 1, 1).toImage().pixelColor(0, 0)
                == QColor(Qt::red);
        };
        while (!painted() && open.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        opens.append(open.elapsed());
        std::printf("open %lld ms\n", static_cast<long long>(open.elapsed()));
        window->close();
        spinFor(500);
    }
    figure("open_to_paint_median", percentile(opens, 0.5), "ms");

    // Closed windows put their pages back out of sight: measured once those have settled.
    spinFor(10000);
    figure("kept5_pss", pssKb(QCoreApplication::applicationPid()) / 1024.0 + treePssMb(engine.processId()), "MB");

    // Ours, then the same five pages in a plain headless chromium alone, once our browser has quit: the
    // median of five readings each, 2 s apart, once the pages have loaded.
    QList<double> ours;
    for (int i = 0; i < 5; ++i) {
        ours.append(treePssMb(engine.processId()));
        spinFor(2000);
    }
    std::printf("ours: %s\n", qPrintable(breakdown(engine.processId())));
    QList<QUrl> urls;
    for (const KeptPage *page : std::as_const(pages.pages))
        urls.append(page->url);
    const qint64 browser = engine.processId();
    engine.quit();
    QElapsedTimer gone;
    gone.start();
    while (QFile::exists(QStringLiteral("/proc/%1").arg(browser)) && gone.elapsed() < 20000)
        spinFor(100);
    std::unique_ptr<QProcess> headless = plainHeadless(dir.path() + QStringLiteral("/plain"), urls);
    QList<double> theirs;
    if (headless) {
        spinFor(10000);
        for (int i = 0; i < 5; ++i) {
            theirs.append(treePssMb(headless->processId()));
            spinFor(2000);
        }
        std::printf("plain headless: %s\n", qPrintable(breakdown(headless->processId())));
        headless->terminate();
        if (!headless->waitForFinished(10000))
            headless->kill();
    }
    const double oursMb = percentile(ours, 0.5);
    const double theirsMb = percentile(theirs, 0.5);
    std::printf("browser %.1f MB, plain headless %.1f MB\n", oursMb, theirsMb);
    if (theirsMb > 0)
        figure("kept5_pss_vs_plain_headless", oursMb / theirsMb, "ratio");
    int withText = 0;
    for (const KeptPage *page : std::as_const(pages.pages))
        withText += page->text.has_value();
    std::printf("pages with text: %d of %d\n", withText, int(pages.pages.size()));
    return 0;
}
