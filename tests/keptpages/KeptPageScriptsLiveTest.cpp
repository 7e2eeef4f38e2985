// The kept-page scripts in chromium, on pages of a loopback server, run in our isolated world.
#include "keptpages/KeptPageScripts.h"
#include "keptpages/KeptTab.h"
#include "platform/WebEngine.h"
#include "support/Coro.h"
#include "support/StubServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ScriptsLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (QStandardPaths::findExecutable("chromium").isEmpty())
            return;
        profile = new QTemporaryDir;
        engine = new WebEngine({profile->path() + "/browser"});
        site = new StubServer;
        site->route("GET", "/boxes", StubReply::html(R"(
<form>
 <label><input type=checkbox id=a> Lembrar de mim</label>
 <label><input type=checkbox id=b> Trust this device</label>
 <label><input type=checkbox id=c> Remember me and accept the terms</label>
 <div><input type=checkbox id=d name=rememberMe></div>
 <label><input type=checkbox id=e checked> Keep me signed in</label>
 <label><input type=checkbox id=f> Lembrar este computador e não pedir o código de novo</label>
</form>)"));
        site->route("GET", "/notice", StubReply::html(R"(
<div role=dialog id=n><p>Sua sessão vai expirar em 1 minuto.</p><button>Sair</button><button>CONTINUAR CONECTADO</button></div>
<div role=dialog><p>Are you still there?</p><button>Yes</button></div>)"));
        site->route("GET", "/form-notice", StubReply::html(R"(
<div role=dialog><p>Stay signed in?</p><input type=password><button>Stay signed in</button></div>)"));
        site->route("GET", "/sales", StubReply::html(R"(
<main><h1>Vendas</h1>
<ul><li class=row><span>Aprovado</span><br><span>R$ 10,00</span></li>
<li class=row><span>Aprovado</span><br><span>R$ 20,00</span></li>
<li class=row><span>Pendente</span><br><span>R$ 5,00</span></li></ul></main>)"));
        site->route("GET", "/signin", StubReply::html(R"(
<p>OLA, JOSE</p><form><input type=email id=mail><input id=otp autocomplete=one-time-code style=display:none>
<a href="#next">Continuar</a></form>)"));
        site->route("GET", "/links", StubReply::html(R"(<a id=blank target=_blank href="/sales">Sales</a>)"));
        site->route("GET", "/account", StubReply::html(R"(
<a href="#extrato">Extrato</a><button>Ver mais</button><button>Transferir</button>
<form action="/orders"><button>Buscar</button></form>
<form action="/checkout/pay"><button type=button>Continuar</button></form>)"));
        site->route("GET", "/folder/", StubReply::html(R"(<button id=go>Ok, entendi</button><button>Fechar</button>)"));
    }
    static void TearDownTestSuite()
    {
        delete engine;
        delete site;
        delete profile;
    }
    void SetUp() override
    {
        if (!engine)
            GTEST_SKIP() << "chromium is not installed";
    }

    // A tab at that path, with the click recorder and any other document scripts.
    std::unique_ptr<KeptTab> open(const QString &path, QStringList scripts = {})
    {
        auto tab = std::make_unique<KeptTab>();
        const WebEngine::Page page = runTask(engine->openPage("about:blank", false), 60000);
        scripts.prepend(KeptPageScripts::clickRecorder());
        runTask(tab->attach(page.session, page.targetId, scripts, QUrl(site->url().toString() + path)), 30000);
        EXPECT_TRUE(spinUntil([&] { return !tab->loading() && tab->url().path() == QUrl(path).path(); }, 20000));
        return tab;
    }
    static QJsonValue run(KeptTab &tab, const QString &script) { return runTask(tab.evaluate(script)); }

    static inline QTemporaryDir *profile = nullptr;
    static inline WebEngine *engine = nullptr;
    static inline StubServer *site = nullptr;
};

TEST_F(ScriptsLive, KeepSignedInTicksOnlyRememberMeBoxesAndOnlyOnce)
{
    auto tab = open("/boxes");
    const QJsonArray done = run(*tab, KeptPageScripts::keepSignedIn()).toArray();
    QStringList labels;
    for (const QJsonValue &v : done) {
        EXPECT_EQ(v["kind"].toString(), "box");
        labels << v["label"].toString();
    }
    EXPECT_EQ(labels, (QStringList{"Lembrar de mim", "rememberMe"}));
    EXPECT_EQ(run(*tab, "[...document.querySelectorAll('input')].map(i => i.checked)"),
              QJsonArray({true, false, false, true, true, false}));

    // A box the user unticks afterwards stays unticked.
    run(*tab, "document.getElementById('a').click()");
    EXPECT_EQ(run(*tab, KeptPageScripts::keepSignedIn()).toArray().size(), 0);
    EXPECT_FALSE(run(*tab, "document.getElementById('a').checked").toBool());
}

TEST_F(ScriptsLive, KeepSignedInAnswersOneStayNoticeAndNotAgainWithinAMinute)
{
    auto tab = open("/notice");
    const QJsonArray first = run(*tab, KeptPageScripts::keepSignedIn()).toArray();
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0]["kind"].toString(), "stay");
    EXPECT_EQ(first[0]["label"].toString(), "CONTINUAR CONECTADO");
    // The second notice is answered by the next run; the first is not answered again.
    const QJsonArray second = run(*tab, KeptPageScripts::keepSignedIn()).toArray();
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0]["label"].toString(), "Yes");
    EXPECT_EQ(run(*tab, KeptPageScripts::keepSignedIn()).toArray().size(), 0);

    auto form = open("/form-notice");
    EXPECT_EQ(run(*form, KeptPageScripts::keepSignedIn()).toArray().size(), 0);
}

TEST_F(ScriptsLive, PageTextJoinsEachMatchingEntryOnOneLine)
{
    auto tab = open("/sales");
    EXPECT_EQ(run(*tab, KeptPageScripts::pageText({"aprovado"})).toString(),
              "Vendas\nAprovado · R$ 10,00\nAprovado · R$ 20,00\nPendente\nR$ 5,00");
    EXPECT_EQ(run(*tab, KeptPageScripts::pageText({"a"})).toString(),
              run(*tab, "document.querySelector('main').innerText").toString());
}

TEST_F(ScriptsLive, SignInStateSeesHiddenCodeFieldsAndWordsWithoutAccents)
{
    auto tab = open("/signin");
    EXPECT_EQ(run(*tab, KeptPageScripts::signInState("Olá, José")), QJsonArray({true, true}));
    EXPECT_EQ(run(*tab, KeptPageScripts::signInState("Maria")), QJsonArray({true, false}));
}

TEST_F(ScriptsLive, TheClickRecorderPostsPressesUnlessSomethingIsTyped)
{
    auto tab = open("/signin");
    QSignalSpy steps(tab.get(), &KeptTab::stepRecorded);
    run(*tab, "document.getElementById('mail').value = 'me@example.com'; document.querySelector('a').click()");
    run(*tab, "document.getElementById('mail').value = ''; document.querySelector('a').click()");
    ASSERT_TRUE(spinUntil([&] { return steps.count() >= 1; }));
    spin(200);
    ASSERT_EQ(steps.count(), 1);
    const QJsonObject step = QJsonDocument::fromJson(steps[0][0].toString().toUtf8()).object();
    EXPECT_EQ(step["place"].toString(), QStringLiteral("127.0.0.1:%1/signin").arg(site->port()));
    EXPECT_EQ(step["label"].toString(), "Continuar");
}

TEST_F(ScriptsLive, ClickPlacesKeepTheBareSlashAndNoticesArePressedByLabel)
{
    auto tab = open("/folder/");
    QSignalSpy steps(tab.get(), &KeptTab::stepRecorded);
    EXPECT_EQ(run(*tab, KeptPageScripts::knownNotice({"Nada", "ok, ENTENDI"})).toString(), "ok, ENTENDI");
    ASSERT_TRUE(spinUntil([&] { return steps.count() == 1; }));
    EXPECT_EQ(QJsonDocument::fromJson(steps[0][0].toString().toUtf8())["place"].toString(),
              QStringLiteral("127.0.0.1:%1/folder").arg(site->port()));
    EXPECT_TRUE(run(*tab, KeptPageScripts::press("fechar")).toBool());
    EXPECT_FALSE(run(*tab, KeptPageScripts::press("Abrir")).toBool());
    const QJsonObject controls = QJsonDocument::fromJson(run(*tab, KeptPageScripts::controls()).toString().toUtf8()).object();
    EXPECT_EQ(controls["controls"].toArray(), QJsonArray({"Ok, entendi", "Fechar"}));
}

TEST_F(ScriptsLive, OnlyNavigationIsPressed)
{
    auto tab = open("/account");
    struct Case
    {
        const char *label;
        QJsonValue answer;
    };
    const Case cases[] = {
        {"Extrato", true},
        {"ver mais", true},
        {"Transferir", "refused"}, // its label moves money
        {"Buscar", "refused"},     // it submits a form
        {"Continuar", "refused"},  // its form pays
    };
    for (const Case &c : cases)
        EXPECT_EQ(run(*tab, KeptPageScripts::press(c.label)), c.answer) << c.label;
}

TEST_F(ScriptsLive, SessionRestoreFillsOnlyItsOriginAndNeverOverwrites)
{
    const QString origin = site->url().toString();
    auto tab = open("/sales", {"sessionStorage.setItem('mine', 'page')",
                               KeptPageScripts::sessionRestore(origin, {{"mine", "saved"}, {"token", "t1"}})});
    EXPECT_EQ(run(*tab, "[sessionStorage.getItem('mine'), sessionStorage.getItem('token')]"), QJsonArray({"page", "t1"}));
    auto other = open("/sales", {KeptPageScripts::sessionRestore("https://elsewhere.example", {{"token", "t1"}})});
    EXPECT_TRUE(run(*other, "sessionStorage.getItem('token')").isNull());
}

QCoro::Task<int> pageTargets(WebEngine *engine)
{
    DevToolsConnection *connection = co_await engine->connection();
    const QString method = QStringLiteral("Target.getTargets");
    const QJsonObject reply = co_await connection->call(method);
    int pages = 0;
    for (const QJsonValue &target : reply["targetInfos"].toArray())
        pages += target["type"].toString() == "page";
    co_return pages;
}

TEST_F(ScriptsLive, ANewWindowLinkOpensInTheSamePage)
{
    auto tab = open("/links");
    spin(300);
    const int before = runTask(pageTargets(engine));
    // As the user's own click: a script's click without a gesture would only meet the popup blocker.
    const QJsonObject click{{"expression", "document.getElementById('blank').click()"}, {"userGesture", true}};
    // The page's own world may still be starting: try until the click is made.
    ASSERT_TRUE(spinUntil([&] {
        try {
            runTask(tab->session().call("Runtime.evaluate", click));
            return true;
        } catch (const DevToolsError &) {
            return false;
        }
    }));
    ASSERT_TRUE(spinUntil([&] { return tab->url().path() == "/sales"; }, 20000));
    EXPECT_TRUE(spinUntil([&] { return runTask(pageTargets(engine)) == before; }, 10000));
}

} // namespace
