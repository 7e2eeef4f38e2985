// The hand-over guidance of a kept page in Debian's chromium, on the app model: a loopback shop with a
// sign-in, a cookie notice and a sales page, served by the same stub that stands in for the account
// server and answers where the watched word shows. The browser reaches the shop by a host name of its
// own ("shop.test"), so its addresses carry no port, as a real site's do.
#include "IntakeFixture.h"

#include "app/KeptPagesAdapter.h"
#include "keptpages/KeptPage.h"
#include "keptpages/KeptPages.h"
#include "keptpages/KeptTab.h"
#include "platform/UserDefaults.h"
#include "platform/WebEngine.h"
#include "support/Language.h"
#include "ui/keptpages/KeptPageWindow.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

StubReply seeOther(const QByteArray &path)
{
    return StubReply::text(303).withHeader("Location", path);
}

QUrl shop(const QString &path)
{
    return QUrl(QStringLiteral("http://shop.test") + path);
}

class GuidanceLive : public intake::IntakeTest
{
protected:
    void SetUp() override
    {
        IntakeTest::SetUp();
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (chromium.isEmpty())
            GTEST_SKIP() << "chromium is not installed";
        ASSERT_TRUE(dir.isValid());
        // The browser as the program starts it, with shop.test resolved to the stub.
        QFile browser(dir.path() + QStringLiteral("/chromium"));
        ASSERT_TRUE(browser.open(QIODevice::WriteOnly));
        browser.write(QStringLiteral("#!/bin/sh\nexec %1 --host-resolver-rules='MAP shop.test 127.0.0.1:%2' \"$@\"\n")
                          .arg(chromium)
                          .arg(server.port())
                          .toUtf8());
        browser.close();
        browser.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        engine = std::make_unique<WebEngine>(WebEngine::Options{dir.path() + QStringLiteral("/profile"), browser.fileName()});
        tabStorage.setKey(QByteArray(32, 'k'));
        pages = std::make_unique<KeptPages>(KeptPages::Services{engine.get(), &manualClock, &UserDefaults::standard(), &tabStorage,
                                                                [] { return false; }, {}});

        routeShop();
        server.route("POST", "/v1/pages/ground", [this](const StubRequest &request) {
            grounded.append(request.json());
            return StubReply::json(groundAnswer);
        });
        server.route("POST", "/v1/rules", StubReply::json(Json{{"id", "kept-1"}}, 201));
        server.route("PUT", "/v1/rules/*/page-session", StubReply::text(204));

        make(true, [this](AppModel::Dependencies &deps) { deps.keptPages = std::make_unique<KeptPagesAdapter>(*pages); });
        startListening();
    }

    void TearDown() override
    {
        // The user closes what is still open before the program ends.
        if (pages) {
            for (const QPointer<KeptPageFrame> &window : std::as_const(pages->windows))
                if (window)
                    window->close();
            spin(200);
        }
        IntakeTest::TearDown();
        pages.reset();
        engine.reset();
    }

    // Signing in sets a session cookie that the shop honours until it ends its sessions; the first page
    // after it opens with a cookie notice every time it loads.
    void routeShop()
    {
        server.route("GET", "/entrar", StubReply::html("<h1>Loja Exemplo</h1><form method=post action=/sessao>"
                                            "<input name=email id=email><input type=password name=senha id=senha>"
                                            "<button id=entrar>Entrar</button></form>"));
        server.route("POST", "/sessao", [this](const StubRequest &) {
            const QByteArray sid = "s" + QByteArray::number(++signIns);
            sessions.insert(sid);
            return seeOther("/inicio").withHeader("Set-Cookie", "sid=" + sid + "; Path=/; HttpOnly");
        });
        const auto signedIn = [this](const StubRequest &request) {
            for (const QByteArray &cookie : request.header("cookie").split(';'))
                if (cookie.trimmed().startsWith("sid=") && sessions.contains(cookie.trimmed().mid(4)))
                    return true;
            return false;
        };
        server.route("GET", "/inicio", [signedIn](const StubRequest &request) {
            if (!signedIn(request))
                return seeOther("/entrar");
            return StubReply::html("<div role=dialog id=aviso><p>Usamos cookies para lembrar de você.</p>"
                        "<button onclick=\"this.parentNode.remove()\">Aceitar</button>"
                        "<button onclick=\"this.parentNode.remove()\">Recusar</button></div>"
                        "<main><h1>Olá, Ana</h1><p>Resumo da loja de hoje</p>"
                        "<nav><a href=/vendas>Vendas</a> <a href=/conta/excluir>Excluir conta</a></nav>"
                        "<form action=/pagar method=post><p>Fatura de dezembro</p><button type=button "
                        "onclick=\"this.form.submit()\">Continuar</button></form></main>");
        });
        server.route("GET", "/vendas", [signedIn](const StubRequest &request) {
            if (!signedIn(request))
                return seeOther("/entrar");
            return StubReply::html("<main><h1>Vendas</h1><p>Pedido 1041 · Aprovado · R$ 10,00</p></main>");
        });
    }

    // What a user does in the page, run in it.
    QJsonValue inPage(KeptPage *page, const QString &script) { return runTask(page->tab()->evaluate(script), 20000); }
    void signIn(KeptPage *page)
    {
        inPage(page, QStringLiteral("document.getElementById('email').value = 'ana@example.com';"
                                    "document.getElementById('senha').value = 'segredo';"
                                    "document.getElementById('entrar').click()"));
    }

    // Passes of the kept pages' loop, 2 s apart on the test's clock, until `done`.
    bool stepUntil(const std::function<bool()> &done, int passes = 40)
    {
        for (int i = 0; i < passes; ++i) {
            pages->step();
            if (spinUntil(done, 500))
                return true;
            manualClock.advance(2);
        }
        return false;
    }

    bool at(KeptPage *page, const QString &path) const { return page->current && page->current->path() == path; }

    int siteRequests(const QByteArray &method, const QByteArray &path) const { return int(server.requestsTo(method, path).size()); }

    HandOverBanner *bannerOf(KeptPage *page) const
    {
        KeptPageWindow *window = KeptPageWindow::of(pages->windows.value(page->id));
        return window ? window->findChild<HandOverBanner *>() : nullptr;
    }

    // Every status the guidance showed, in order.
    void followStatus(KeptPage *page)
    {
        QObject::connect(page, &KeptPage::changed, page, [this, page] {
            if (page->handOverStatus && (shown.isEmpty() || shown.last() != *page->handOverStatus))
                shown.append(*page->handOverStatus);
        });
    }

    QTemporaryDir dir;
    std::unique_ptr<WebEngine> engine;
    KeptTabStorage tabStorage{dir.path() + QStringLiteral("/KeptPages")};
    std::unique_ptr<KeptPages> pages;
    QSet<QByteArray> sessions;
    int signIns = 0;
    Json groundAnswer = Json::object();
    QList<Json> grounded;
    QStringList shown;
};

TEST_F(GuidanceLive, TheGuidanceWalksFromSignInToTheWordAnsweringTheUsersNoticeAndFollowingTheServersLink)
{
    // Earlier: the user kept the shop's page, signed in and accepted its cookie notice.
    KeptPage *page = pages->pageFor(shop(QStringLiteral("/entrar")));
    ASSERT_TRUE(spinUntil([&] { return at(page, QStringLiteral("/entrar")) && !page->tab()->loading(); }, 30000));
    signIn(page);
    ASSERT_TRUE(spinUntil([&] { return at(page, QStringLiteral("/inicio")) && !page->tab()->loading(); }, 20000));
    inPage(page, QStringLiteral("document.querySelector('#aviso button').click()"));
    const PageSessionStep accepted{QStringLiteral("shop.test/inicio"), QStringLiteral("Aceitar")};
    ASSERT_TRUE(spinUntil([&] { return page->steps.contains(accepted); }));
    pages->keep(page);

    // Now the shop has ended the sign-in, and the user asks to hear of each approved sale.
    sessions.clear();
    groundAnswer = Json{{"go", "Vendas"}};
    ASSERT_EQ(pages->openForRequest(shop(QStringLiteral("/inicio")), QStringLiteral("Aprovado"),
                                    QStringLiteral("cada venda aprovada"), {}),
              page);
    followStatus(page);
    HandOverBanner *banner = bannerOf(page);
    ASSERT_TRUE(banner);
    page->reload();
    ASSERT_TRUE(stepUntil([&] { return at(page, QStringLiteral("/entrar")) && page->sawPassword; }));
    EXPECT_EQ(page->step, KeptPage::Step::signIn);
    EXPECT_EQ(banner->titleText(), interfaceText("Entre na sua conta aqui nesta janela", "Sign in here, in this window"));

    // Signed in again: the notice shows once more and is answered as the user answered it.
    signIn(page);
    const QString answered = interfaceText("Respondi “Aceitar” por você, como da última vez.", "Answered “Aceitar” for you, as last time.");
    ASSERT_TRUE(stepUntil([&] { return page->handOverStatus == answered; }));
    EXPECT_FALSE(inPage(page, QStringLiteral("!!document.getElementById('aviso')")).toBool());
    EXPECT_EQ(page->step, KeptPage::Step::findPage);
    EXPECT_EQ(banner->titleText(), interfaceText("Agora abra a página onde aparece “Aprovado”", "Now open the page showing “Aprovado”"));

    // The word is not on this page: once the address stays, the server is asked where it shows, and
    // its link is followed to the sales, where the word is.
    ASSERT_TRUE(stepUntil([&] { return !grounded.isEmpty(); }));
    const Json asked = grounded.first();
    EXPECT_EQ(asked["request"], "cada venda aprovada");
    EXPECT_EQ(asked["host"], "shop.test");
    EXPECT_EQ(asked["lines"], Json::array({"Olá, Ana", "Resumo da loja de hoje", "Vendas Excluir conta", "Fatura de dezembro", "Continuar"}))
        << asked["lines"].dump();
    EXPECT_EQ(asked["controls"], Json::array({"Vendas", "Excluir conta", "Continuar"})) << asked["controls"].dump();
    ASSERT_TRUE(stepUntil([&] { return at(page, QStringLiteral("/vendas")); }));
    ASSERT_TRUE(stepUntil([&] { return !server.requestsTo("POST", "/v1/rules").isEmpty(); }));

    EXPECT_EQ(grounded.size(), 1);
    EXPECT_EQ(page->url, shop(QStringLiteral("/vendas")));
    const Json created = server.requestsTo("POST", "/v1/rules").first().json();
    EXPECT_EQ(created["source"]["http"]["url"], "http://shop.test/vendas") << created.dump();
    EXPECT_EQ(shown, (QStringList{answered,
                                  interfaceText("Lendo a página para achar “Aprovado”…", "Reading the page to find “Aprovado”…"),
                                  interfaceText("Abri “Vendas” para você.", "Opened “Vendas” for you."),
                                  interfaceText("Entrou. Assumindo esta página no servidor…", "Signed in. Taking this page over on the server…")}));
}

TEST_F(GuidanceLive, AServerSuggestionThatDeletesOrPaysIsNotPressedAndTheGuidanceSaysWhy)
{
    struct Case
    {
        const char *go;
        QString status;
        QByteArray method, path; // what a press would have sent to the shop
    };
    const Case cases[] = {
        {"Excluir conta",
         interfaceText("Não toquei em “Excluir conta”: parece enviar, pagar, transferir, apagar, confirmar ou sair. Se for isso mesmo, toque você.",
              "I did not press “Excluir conta”: it looks like it sends, pays, transfers, deletes, confirms or signs out. If that is right, press it yourself."),
         "GET", "/conta/excluir"},
        {"Continuar",
         interfaceText("Não toquei em “Continuar”: ele envia um formulário. Se for isso mesmo, toque você.",
              "I did not press “Continuar”: it sends a form. If that is right, press it yourself."),
         "POST", "/pagar"},
    };
    KeptPage *page = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.go);
        groundAnswer = Json{{"go", c.go}};
        const int asked = int(grounded.size());
        page = pages->openForRequest(shop(QStringLiteral("/entrar")), QStringLiteral("Aprovado"), QStringLiteral("cada venda aprovada"), {});
        if (!page->sawPassword) {
            ASSERT_TRUE(stepUntil([&] { return page->sawPassword; }));
            signIn(page);
            ASSERT_TRUE(spinUntil([&] { return at(page, QStringLiteral("/inicio")); }, 20000));
            pages->keep(page);
        }
        ASSERT_TRUE(stepUntil([&] { return page->handOverStatus == c.status; })) << page->handOverStatus.value_or("-").toStdString();
        EXPECT_EQ(grounded.size(), asked + 1);
        EXPECT_EQ(bannerOf(page)->detailText(), c.status);
        stepUntil([] { return false; }, 3);
        EXPECT_EQ(siteRequests(c.method, c.path), 0);
        EXPECT_TRUE(at(page, QStringLiteral("/inicio")));
    }
}

} // namespace
