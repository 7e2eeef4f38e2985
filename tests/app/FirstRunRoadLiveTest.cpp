// The road the README gives a newcomer, in its order, on the program's model as main.cpp makes it (with
// its kept pages in windows of their own) against the development server program: a test alert, every
// example of the composer making the kind of watcher the README names, the sign-in window of the page
// watcher showing the loopback page itself, the page read in Chromium started from its launcher after
// the accessibility step, and an alert sent while the program is away from a restarted server announced
// once it is back. It changes the session's accessibility and this user's launchers, and undoes both.

#include "DevServerProgram.h"
#include "PageWatchingRoad.h"
#include "support/DesktopLauncher.h"

#include "app/AccessibilityStepOffer.h"
#include "app/AlertIntake.h"
#include "app/KeptPagesAdapter.h"
#include "app/SessionController.h"
#include "keptpages/KeptPage.h"
#include "keptpages/KeptPageFrame.h"
#include "keptpages/KeptPages.h"
#include "keptpages/KeptTab.h"
#include "platform/AccessibilityStep.h"
#include "platform/WebEngine.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <atomic>

using namespace intake;

namespace {

// The page: its line, fetched again three times a second, on a background no error page paints.
const QColor pageColour(0x7C, 0x3A, 0xED);

QByteArray offersPage(bool onSale)
{
    return QByteArray("<!doctype html><html><head><meta charset=utf-8><title>Offers</title></head>"
                      "<body style='background:#7C3AED;color:white;margin:0;min-height:100vh'><main><p id=line>")
        + (onSale ? "Summer sale: 20% off" : "Nothing new today")
        + "</p></main><script>setInterval(async () => {"
          " const line = await (await fetch('/line')).text();"
          " if (document.getElementById('line').textContent !== line) document.getElementById('line').textContent = line;"
          "}, 300);</script></body></html>";
}

class FirstRunRoadLiveTest : public PageWatchingRoadTest
{
protected:
    void SetUp() override
    {
        if (Browser::program().isEmpty())
            GTEST_SKIP() << "chromium is not installed";
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        // A new user's session: its accessibility off, no launcher entry of the program's.
        AccessibilityStep::setBusEnabled(false);
        IntakeTest::SetUp();
        ASSERT_TRUE(site.isListening());
        ASSERT_TRUE(scratch.isValid());
        clock = &Clock::system();
        ASSERT_TRUE(devserver.start()) << devserver.output().toStdString();
        engine = std::make_unique<WebEngine>(WebEngine::Options{scratch.filePath(QStringLiteral("profile"))});
        tabStorage.setKey(QByteArray(32, 'k'));
        pages = std::make_unique<KeptPages>(
            KeptPages::Services{engine.get(), &Clock::system(), &UserDefaults::standard(), &tabStorage, [] { return false; }, {}});
    }

    void TearDown() override
    {
        if (pages) {
            for (const QPointer<KeptPageFrame> &window : std::as_const(pages->windows))
                if (window)
                    window->close();
            spin(200);
        }
        takeBackAccessibilityStep();
        PageWatchingRoadTest::TearDown();
        pages.reset();
        engine.reset();
    }

    void startProgram()
    {
        make(false, [this](AppModel::Dependencies &deps) {
            deps.siteVisits.reset();
            deps.watchPages = true;
            deps.keptPages = std::make_unique<KeptPagesAdapter>(*pages);
            AppConfig config;
            config.apiBaseURL = devserver.url();
            config.devUserSub = QStringLiteral("dev-user");
            deps.config = config;
        });
        auto modelTelemetry = model->overlay().onTelemetry;
        model->overlay().onTelemetry = [this, modelTelemetry](const Alert &alert, const QString &stage) {
            stages.append(alert.id + QLatin1Char(':') + stage);
            if (alert.coalescing && alert.coalescing->startsWith(QLatin1String("watcher:"))) {
                watcherStages.append(alert.id + QLatin1Char(':') + stage);
                watcherBands.insert(alert.id, alert);
            }
            if (modelTelemetry)
                modelTelemetry(alert, stage);
        };
        QObject::connect(&model->intake(), &AlertIntake::alertReceived, model.get(), [this](const Alert &alert) { received.append(alert.id); });
        model->start();
        ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::listening(); }, 30000))
            << model->session().connection().text.toStdString();
        ASSERT_TRUE(spinUntil([&] { return model->conversation().draftStorageReady(); }, 30000));
        runTask(model->siteVisits().loaded());
        ASSERT_TRUE(model->siteVisits().storageReady());
    }

    // POSTs to the development server program; its JSON answer.
    Json post(const QString &address, const QByteArray &body)
    {
        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(address)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply = network.post(request, body);
        spinUntil([reply] { return reply->isFinished(); }, 10000);
        const QByteArray answer = reply->readAll();
        reply->deleteLater();
        try {
            return json::parse(answer);
        } catch (const DecodeError &) {
            return Json();
        }
    }

    // How many times an alert came up on the screens.
    int shown(const QString &id) const { return int(stages.count(id + QStringLiteral(":visual_presented"))); }

    // Types a sentence into the composer and waits for the answer, with the conversation closed first as
    // a new request starts.
    QString ask(const QString &sentence)
    {
        model->conversation().closeCurrentConversation();
        model->conversation().ask(sentence);
        EXPECT_TRUE(spinUntil([&] { return !model->conversation().isInterpreting(); }, 30000));
        spin(300);
        return model->conversation().transcript().isEmpty() ? QString() : model->conversation().transcript().last().text;
    }

    // Waits for a watcher of this computer that `matches`.
    std::optional<SiteVisitsService::Record> watcherHere(const std::function<bool(const SiteVisitRequest &)> &matches)
    {
        std::optional<SiteVisitsService::Record> found;
        spinUntil([&] {
            for (const SiteVisitsService::Record &record : model->siteVisits().records())
                if (matches(record.request))
                    found = record;
            return found.has_value();
        }, 30000);
        return found;
    }

    // Waits for a server watcher of that provider.
    bool serverWatcher(const QString &provider)
    {
        return spinUntil([&] {
            const QList<Monitor> monitors = model->session().monitors();
            return std::any_of(monitors.begin(), monitors.end(),
                               [&](const Monitor &m) { return m.rule.source.provider == provider; });
        }, 30000);
    }

    // The kept page's window shows the page itself: its address is the page's, and the window holds its
    // background's pixels (an error page paints none).
    bool showsThePage(KeptPage *page, const QUrl &address)
    {
        if (!page || !page->current || page->current->scheme() != address.scheme() || page->current->port() != address.port()
            || page->current->host() != address.host())
            return false;
        const QPointer<KeptPageFrame> window = pages->windows.value(page->id);
        if (!window || !window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed())
            return false;
        QScreen *screen = window->screen();
        const QRect area = window->frameGeometry().translated(-screen->geometry().topLeft());
        return holdsColour(screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage(), pageColour);
    }

    QTemporaryDir scratch;
    DevServerProgram devserver{scratch.filePath(QStringLiteral("state"))};
    std::unique_ptr<WebEngine> engine;
    KeptTabStorage tabStorage{scratch.filePath(QStringLiteral("KeptPages"))};
    std::unique_ptr<KeptPages> pages;
    QStringList stages;   // "<alert id>:<stage>" of every alert
    QStringList received; // every alert the stream brought, repeats included
};

} // namespace

TEST_F(FirstRunRoadLiveTest, TheReadmesRoadFromTheTestAlertToAnAlertSentWhileAway)
{
    std::atomic<bool> onSale{false};
    site.route("GET", QStringLiteral("/"), [&onSale](const StubRequest &) { return html(offersPage(onSale)); });
    site.route("GET", QStringLiteral("/line"), [&onSale](const StubRequest &) {
        return StubReply::text(200, onSale ? "Summer sale: 20% off" : "Nothing new today").withHeader("Content-Type", "text/plain; charset=utf-8");
    });
    const QUrl pageAddress(QStringLiteral("http://127.0.0.1:%1/").arg(site.port()));

    ASSERT_NO_FATAL_FAILURE(startProgram());
    // The composer's model menu has the server's models.
    EXPECT_FALSE(model->conversation().availableModelNames().isEmpty());

    // Send a test alert: it comes up once.
    const Json sent = post(devserver.url().toString() + QStringLiteral("/v1/test-events"), R"({"message":"Hello"})");
    ASSERT_TRUE(sent.is_object() && sent.contains("eventId")) << sent.dump();
    const QString hello = QString::fromStdString(sent["eventId"].get<std::string>());
    ASSERT_TRUE(spinUntil([&] { return shown(hello) == 1; }, 30000)) << stages.join(u',').toStdString();

    // Every example of the composer, in the README's order, makes the kind the README names.
    const QString pageSentence = QStringLiteral("tell me when the page 127.0.0.1:%1 mentions 'sale'").arg(site.port());
    const QString pageAnswer = ask(pageSentence);
    const auto pageWatcher = watcherHere([](const SiteVisitRequest &r) { return r.observesContent() && r.host == QStringLiteral("127.0.0.1"); });
    ASSERT_TRUE(pageWatcher) << "no page watcher: " << pageAnswer.toStdString();
    // Its sign-in window opens the loopback page at the address given, and shows it.
    KeptPage *signIn = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        for (KeptPage *page : std::as_const(pages->pending))
            signIn = page->url.host() == QStringLiteral("127.0.0.1") ? page : signIn;
        return signIn && showsThePage(signIn, pageAddress);
    }, 60000)) << "the sign-in window does not show the page: "
               << (signIn && signIn->current ? signIn->current->toString().toStdString() : std::string("no address"));
    EXPECT_EQ(signIn->url.scheme(), QStringLiteral("http"));
    EXPECT_EQ(signIn->url.port(), site.port());

    ask(QStringLiteral("me avise quando uma notificação mencionar 'boleto'"));
    EXPECT_TRUE(watcherHere([](const SiteVisitRequest &r) { return r.allApps == true && !r.host; })) << "no watcher of every application's notifications";
    ask(QStringLiteral("tell me when the Slack app shows 'deploy'"));
    EXPECT_TRUE(watcherHere([](const SiteVisitRequest &r) { return r.app == QStringLiteral("Slack"); })) << "no watcher of the Slack app";
    ask(QStringLiteral("me avise a cada venda no Stripe"));
    EXPECT_TRUE(serverWatcher(QStringLiteral("stripe")));
    ask(QStringLiteral("me lembre a cada 30 minutos de beber água"));
    EXPECT_TRUE(serverWatcher(QStringLiteral("system")));
    ask(QStringLiteral("me avise quando meu webhook receber um evento"));
    EXPECT_TRUE(serverWatcher(QStringLiteral("inbound")));
    ASSERT_TRUE(spinUntil([&] { return model->conversation().hookToShow().has_value(); }, 10000)) << "no webhook address shown";
    // What the new watchers showed first has had its turn on the screens.
    ASSERT_TRUE(spinUntil([&] { return overlayIdle(); }, 90000));
    const Json order = post(*model->conversation().hookToShow(), R"({"message":"Order #12"})");
    ASSERT_TRUE(order.contains("eventId")) << order.dump();
    const QString orderId = QString::fromStdString(order["eventId"].get<std::string>());
    ASSERT_TRUE(spinUntil([&] { return shown(orderId) == 1; }, 90000)) << stages.join(u',').toStdString();
    EXPECT_TRUE(ask(QStringLiteral("call me when the deploy fails")).startsWith(QStringLiteral("I cannot call")));
    model->conversation().closeCurrentConversation();

    // Watch a page in the browser: the step (asked for by the page watcher), then Chromium from its
    // launcher shows the page, and the word appearing raises the watcher's band in its colour.
    AccessibilityStepOffer &offer = AccessibilityStepOffer::shared();
    ASSERT_TRUE(spinUntil([&] { return offer.question() && offer.question()->isVisible(); }, 10000)) << "the step was not offered";
    QAbstractButton *allow = nullptr;
    for (QAbstractButton *button : offer.question()->buttons())
        if (offer.question()->buttonRole(button) == QMessageBox::AcceptRole)
            allow = button;
    ASSERT_TRUE(allow);
    allow->click();
    ASSERT_TRUE(spinUntil([&] { return AccessibilityStepOffer::agreed() && !offer.busy(); }, 10000));
    {
        DesktopLauncher chromium(QStringLiteral("chromium.desktop"));
        ASSERT_EQ(chromium.entry(), AccessibilityStep::userFolder() + QStringLiteral("/chromium.desktop"));
        chromium.launch(pageAddress.toString());
        SiteVisitCenter &engine = center();
        const auto read = [&] {
            for (const SiteVisitRecord &record : engine.storedRecords())
                if (record.id == pageWatcher->id)
                    return !record.pageContents.empty();
            return false;
        };
        ASSERT_TRUE(spinUntil(read, 60000)) << "the page's text was never read; status: "
                                            << model->siteVisits().status(pageWatcher->id).value_or(QString()).toStdString();
        onSale = true;
        ASSERT_TRUE(spinUntil([&] { return !watcherBands.isEmpty(); }, 30000))
            << "no band; status: " << model->siteVisits().status(pageWatcher->id).value_or(QString()).toStdString();
        ASSERT_NO_FATAL_FAILURE(expectBandWithSound(watcherBands.keys().first(), QColor(0x25, 0x63, 0xEB)));
        chromium.quit();
    }

    // The development server stops and starts again; an alert sent to it before the program is back on
    // its stream comes up once the program is.
    devserver.stop();
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() != SessionController::Connection::listening(); }, 30000));
    ASSERT_TRUE(devserver.start()) << devserver.output().toStdString();
    const Json away = post(devserver.url().toString() + QStringLiteral("/v1/test-events"), R"({"message":"While you were away"})");
    ASSERT_TRUE(away.contains("eventId")) << away.dump();
    const QString awayId = QString::fromStdString(away["eventId"].get<std::string>());
    ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::listening(); }, 60000));
    const QByteArray served = devserver.output();
    const qsizetype restarted = served.lastIndexOf("listening on");
    EXPECT_LT(served.indexOf("POST /v1/test-events", restarted), served.indexOf("GET /v1/stream", restarted))
        << "the program was back before the alert was sent: " << served.mid(restarted).toStdString();
    ASSERT_TRUE(spinUntil([&] { return shown(awayId) == 1; }, 90000)) << stages.join(u',').toStdString();
    spin(3000);
    EXPECT_EQ(shown(awayId), 1);
    EXPECT_EQ(received.count(awayId), 1) << "the server sent it again";
    EXPECT_EQ(shown(hello), 1);
    EXPECT_EQ(shown(orderId), 1);
}
