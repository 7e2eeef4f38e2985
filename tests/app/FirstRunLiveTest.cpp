// A newcomer's first run, as `scripts/run` starts it: the development server program keeping its state
// in a scratch $XDG_STATE_HOME, and the program's model signed in as the development user. A request in
// plain words makes a watcher of this computer for a loopback page; the page shown in Chromium raises
// its band; after both the server and the program start again, the watcher is still there, linked to
// the same rule of the server.

#include "DevServerProgram.h"
#include "PageWatchingRoad.h"
#include "app/SessionController.h"

#include <QTemporaryDir>

#include <atomic>

using namespace intake;

namespace {

// The page shows its one line as served and fetches it again three times a second.
QByteArray offersPage(const char *line)
{
    return QByteArray("<!doctype html><html><head><meta charset=utf-8><title>Offers</title></head><body><main><p id=line>") + line
        + "</p></main><script>setInterval(async () => {"
          " const line = await (await fetch('/line')).text();"
          " if (document.getElementById('line').textContent !== line) document.getElementById('line').textContent = line;"
          "}, 300);</script></body></html>";
}

class FirstRunLiveTest : public PageWatchingRoadTest
{
protected:
    void SetUp() override
    {
        if (Browser::program().isEmpty())
            GTEST_SKIP() << "chromium is not installed";
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        IntakeTest::SetUp();
        ASSERT_TRUE(site.isListening());
        ASSERT_TRUE(stateHome.isValid());
        clock = &Clock::system();
        ASSERT_TRUE(devserver.start()) << devserver.output().toStdString();
    }

    // The program's model as main.cpp makes it, against the development server program, as the
    // development user; its protected storage and settings stay across starts.
    void startProgram()
    {
        make(false, [this](AppModel::Dependencies &deps) {
            deps.siteVisits.reset();
            deps.watchPages = true;
            AppConfig config;
            config.apiBaseURL = devserver.url();
            config.devUserSub = QStringLiteral("dev-user");
            deps.config = config;
        });
        auto modelTelemetry = model->overlay().onTelemetry;
        model->overlay().onTelemetry = [this, modelTelemetry](const Alert &alert, const QString &stage) {
            if (alert.coalescing && alert.coalescing->startsWith(QLatin1String("watcher:"))) {
                watcherStages.append(alert.id + QLatin1Char(':') + stage);
                watcherBands.insert(alert.id, alert);
            }
            if (modelTelemetry)
                modelTelemetry(alert, stage);
        };
        model->start();
        ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::listening(); }, 30000))
            << model->session().connection().text.toStdString();
        ASSERT_TRUE(spinUntil([&] { return model->conversation().draftStorageReady(); }, 30000));
        runTask(model->siteVisits().loaded());
        ASSERT_TRUE(model->siteVisits().storageReady());
    }

    // Whether the model lists a server rule of that identifier.
    bool lists(const QString &ruleId) const
    {
        const QList<Monitor> monitors = model->session().monitors();
        return std::any_of(monitors.begin(), monitors.end(), [&](const Monitor &m) { return m.rule.id == ruleId; });
    }

    QTemporaryDir stateHome;
    DevServerProgram devserver{stateHome.path()};
};

} // namespace

TEST_F(FirstRunLiveTest, APageWatcherMadeInWordsRaisesItsBandAndOutlivesARestartOfServerAndProgram)
{
    std::atomic<bool> onSale{false};
    site.route("GET", QStringLiteral("/"), [&onSale](const StubRequest &) {
        return html(offersPage(onSale ? "Summer sale: 20% off" : "Nothing new today"));
    });
    site.route("GET", QStringLiteral("/line"), [&onSale](const StubRequest &) {
        return StubReply::text(200, onSale ? "Summer sale: 20% off" : "Nothing new today").withHeader("Content-Type", "text/plain; charset=utf-8");
    });
    const QString page = QStringLiteral("127.0.0.1:%1").arg(site.port());

    ASSERT_NO_FATAL_FAILURE(startProgram());
    model->conversation().ask(QStringLiteral("tell me when the page %1 mentions 'sale'").arg(page));
    ASSERT_TRUE(spinUntil([&] { return !model->conversation().isInterpreting(); }, 30000));
    ASSERT_TRUE(spinUntil([&] {
        const QList<SiteVisitsService::Record> records = model->siteVisits().records();
        return records.size() == 1 && records.first().serverRuleId;
    }, 30000)) << "the watcher was not made and mirrored; last line: " << model->conversation().transcript().last().text.toStdString();
    const SiteVisitsService::Record watcher = model->siteVisits().records().first();
    EXPECT_EQ(watcher.request.host, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(watcher.request.observesContent());
    EXPECT_EQ(watcher.request.localMatch->anchor(), QStringLiteral("sale"));
    const QString rule = *watcher.serverRuleId;
    EXPECT_TRUE(model->conversation().transcript().last().text.startsWith(QStringLiteral("✓"))) << model->conversation().transcript().last().text.toStdString();

    // Chromium shows the page; the word appearing raises the watcher's band, in its colour.
    {
        Browser browser;
        const QString address = QStringLiteral("http://") + page + QLatin1Char('/');
        browser.open(address);
        browser.waitFor(address);
        SiteVisitCenter &engine = center();
        ASSERT_TRUE(spinUntil([&] { return !engine.storedRecords().isEmpty() && !engine.storedRecords().first().pageContents.empty(); }, 60000))
            << "the page's text was never read; status: " << model->siteVisits().status(watcher.id).value_or(QString()).toStdString();
        onSale = true;
        ASSERT_TRUE(spinUntil([&] { return !watcherBands.isEmpty(); }, 30000))
            << "no band; status: " << model->siteVisits().status(watcher.id).value_or(QString()).toStdString();
        ASSERT_NO_FATAL_FAILURE(expectBandWithSound(watcherBands.keys().first(), QColor(0x25, 0x63, 0xEB)));
    }

    // Quit both, start both again: the server still holds the rule, and the program keeps its watcher
    // linked to it once it has read the server's list.
    model.reset();
    devserver.stop();
    ASSERT_TRUE(devserver.start()) << devserver.output().toStdString();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(spinUntil([&] { return lists(rule); }, 30000)) << "the server lost the watcher's rule";
    // One more reload of the list, so that the pass after the first one has run too.
    runTask(model->session().refreshMonitors(true, false));
    spin(1000);
    const QList<SiteVisitsService::Record> records = model->siteVisits().records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().id, watcher.id);
    EXPECT_EQ(records.first().serverRuleId, std::optional<QString>(rule));
    EXPECT_TRUE(lists(rule));
}
