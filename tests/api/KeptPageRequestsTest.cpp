#include "ServerRequestTest.h"

#include "Language.h"

namespace {

class KeptPageRequestsTest : public ServerRequestTest
{
protected:
    void SetUp() override
    {
        ServerRequestTest::SetUp();
        server.route("POST", QStringLiteral("/v1/rules"), StubReply::text(201, R"({"id":"k1","other":1})"));
    }

    Json created(QString url, QString word, std::optional<LocalMatch> match, bool changes, std::optional<QString> title = std::nullopt)
    {
        EXPECT_EQ(runTask(client->createKeptPageWatcher(std::move(url), std::move(word), std::move(match), changes, std::nullopt,
                                                        std::nullopt, std::nullopt, std::move(title), {})),
                  QStringLiteral("k1"));
        return server.lastRequest().json();
    }
};

} // namespace

TEST_F(KeptPageRequestsTest, WatcherOfAWordOnTheKeptPage)
{
    const Json body = created(QStringLiteral("https://painel.banco.com/extrato?conta=1"), QStringLiteral("Pix"), std::nullopt, false);
    EXPECT_EQ(server.lastRequest().method, "POST");
    EXPECT_EQ(server.lastRequest().path, "/v1/rules");
    const std::string quotedWord = "\u201CPix\u201D";
    const Json expectedBody = {
        {"name", expected("“Pix” em painel.banco.com", "“Pix” on painel.banco.com").toStdString()},
        {"source",
         {{"provider", "http"},
          {"eventTypes", Json::array()},
          {"http", {{"url", "https://painel.banco.com/extrato?conta=1"}, {"method", "GET"}, {"headers", Json::object()}, {"reader", "kept_page"}}},
          {"semantic",
           {{"version", 1},
            {"request", expected("Cada “Pix” novo em painel.banco.com", "Every new “Pix” on painel.banco.com").toStdString()},
            {"condition", expected("Uma linha nova com “Pix”", "A new line with “Pix”").toStdString()},
            {"operation", "new_item"},
            {"locale", "pt-BR"},
            {"localMatch", Json::parse(R"({"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"Pix"}]}],"unit":"line"})")}}}}},
        {"trigger", {{"mode", "every_event"}, {"cooldownSeconds", 0}, {"monthlyCap", 1000}}},
        {"delivery", {{"soundKey", "cash"}, {"urgency", "normal"}, {"showAmount", false}, {"colors", {"#16A34A"}}}},
        {"active", true},
    };
    EXPECT_EQ(body.dump(), expectedBody.dump());
}

TEST_F(KeptPageRequestsTest, ChangesTitlesAndMatches)
{
    LocalMatch match = json::decode<LocalMatch>(Json::parse(
        R"({"anyOf":[{"allOf":[{"field":"text","op":"contains_any","value":["saldo","limite"],"negate":false},{"field":"n","op":"gt","value":3}]}],"unit":"item"})"));
    Json body = created(QStringLiteral("https://loja.com/"), QStringLiteral("Saldo"), match, true, QString(100, QLatin1Char('T')));
    EXPECT_EQ(body["name"], std::string(80, 'T'));
    EXPECT_EQ(body["source"]["semantic"]["operation"], "value_change");
    EXPECT_EQ(body["source"]["semantic"]["request"],
              expected("Cada mudança de “Saldo” em loja.com", "Every change of “Saldo” on loja.com").toStdString());
    EXPECT_EQ(body["source"]["semantic"]["condition"], expected("A linha com “Saldo” mudou", "The line with “Saldo” changed").toStdString());
    EXPECT_EQ(body["source"]["semantic"]["localMatch"].dump(),
              R"({"anyOf":[{"allOf":[{"field":"text","op":"contains_any","value":["saldo","limite"],"negate":false},{"field":"n","op":"gt","value":3.0}]}],"unit":"line"})");

    body = created(QStringLiteral("https://loja.com/"), QStringLiteral("Saldo"), LocalMatch{}, true, QString());
    EXPECT_EQ(body["name"], "");
    EXPECT_EQ(body["source"]["semantic"]["localMatch"].dump(), R"({"anyOf":[],"unit":"line"})");

    body = created(QStringLiteral("file:///tmp/page.html"), QStringLiteral("x"), std::nullopt, true);
    EXPECT_EQ(body["name"], expected("“x” mudou em ", "“x” changed on ").toStdString());

    // The address as written: its host keeps its letters' case, in the texts and in the address sent.
    body = created(QStringLiteral("https://Painel.Banco.COM/Extrato?Conta=1"), QStringLiteral("x"), std::nullopt, false);
    EXPECT_EQ(body["name"], expected("“x” em Painel.Banco.COM", "“x” on Painel.Banco.COM").toStdString());
    EXPECT_EQ(body["source"]["semantic"]["request"],
              expected("Cada “x” novo em Painel.Banco.COM", "Every new “x” on Painel.Banco.COM").toStdString());
    EXPECT_EQ(body["source"]["http"]["url"], "https://Painel.Banco.COM/Extrato?Conta=1");

    runTask(client->createKeptPageWatcher(QStringLiteral("https://loja.com/"), QStringLiteral("x"), std::nullopt, false,
                                          QStringLiteral("#2563EB"), QStringLiteral("bubble"), 0, std::nullopt,
                                          {{ConversationTurn::Speaker::person, QStringLiteral("veja x"), {}}}));
    body = server.lastRequest().json();
    EXPECT_EQ(body["delivery"].dump(), R"({"soundKey":"bubble","urgency":"normal","showAmount":false,"colors":["#2563EB"],"durationMs":0})");
    EXPECT_EQ(body["conversation"].dump(), R"([{"speaker":"person","text":"veja x"}])");

    server.route("POST", QStringLiteral("/v1/rules"), StubReply::json(Json::object(), 201));
    EXPECT_THROW(runTask(client->createKeptPageWatcher(QStringLiteral("https://loja.com/"), QStringLiteral("x"), std::nullopt,
                                                       false, {}, {}, {}, {}, {})),
                 DecodeError);
}

TEST_F(ServerRequestTest, GroundPage)
{
    server.route("POST", QStringLiteral("/v1/pages/ground"),
                 StubReply::text(200, R"({"grounding":{"anchor":"Saldo","terms":["saldo"],"operation":"value_change",)"
                                      R"("localMatch":{"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"saldo"}]}]}},"go":"Extrato"})"));
    QStringList lines;
    QStringList controls;
    for (int i = 0; i < 400; ++i)
        lines.append(QStringLiteral("linha %1").arg(i));
    for (int i = 0; i < 151; ++i)
        controls.append(QStringLiteral("botão %1").arg(i));

    const auto outcome = runTask(client->groundPage(QStringLiteral("me avise do saldo"), QStringLiteral("banco.com"), lines, controls));
    ASSERT_TRUE(outcome.grounding);
    EXPECT_EQ(outcome.grounding->anchor, QStringLiteral("Saldo"));
    EXPECT_EQ(outcome.go, QStringLiteral("Extrato"));
    const Json body = server.lastRequest().json();
    EXPECT_EQ(body["lines"].size(), 400u);
    EXPECT_EQ(body["controls"].size(), 150u);
    EXPECT_EQ(body["controls"].back(), "botão 149");
    EXPECT_EQ(json::dump(body).left(45), QByteArray(R"({"request":"me avise do saldo","host":"banco.)"));

    server.route("POST", QStringLiteral("/v1/pages/ground"), StubReply::text(200, R"({"go":"Mais"})"));
    EXPECT_EQ(runTask(client->groundPage({}, {}, {}, {})), (PageGroundingOutcome{std::nullopt, QStringLiteral("Mais")}));
    server.route("POST", QStringLiteral("/v1/pages/ground"), StubReply::text(200, "{}"));
    EXPECT_EQ(runTask(client->groundPage({}, {}, {}, {})), PageGroundingOutcome{});
    server.route("POST", QStringLiteral("/v1/pages/ground"),
                 StubReply::text(200, R"({"grounding":{"anchor":"Saldo","terms":[],"operation":"new_item"}})"));
    EXPECT_THROW(runTask(client->groundPage({}, {}, {}, {})), DecodeError);
}

TEST_F(ServerRequestTest, SavePageSession)
{
    server.route("PUT", QStringLiteral("/v1/rules/*/page-session"), StubReply::text(200, "ignored"));
    QList<PageSessionCookie> cookies;
    for (int i = 0; i < 301; ++i)
        cookies.append({QStringLiteral("c%1").arg(i), QStringLiteral("v"), QStringLiteral(".banco.com"), QStringLiteral("/"),
                        std::nullopt, true, true, std::nullopt});
    cookies[0].expires = 1767225600.5;
    cookies[0].sameSite = QStringLiteral("Lax");
    const QList<PageSessionStorage> storage{{QStringLiteral("https://banco.com"),
                                             {{QStringLiteral("k"), QStringLiteral("v")}}, {}}};
    const QList<PageSessionStep> steps{{QStringLiteral("banco.com/extrato"), QStringLiteral("Extrato")}};

    runTask(client->savePageSession(QStringLiteral("k/1"), cookies, std::nullopt, storage, steps));
    const StubRequest request = server.lastRequest();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.path, "/v1/rules/k%2F1/page-session");
    const Json body = request.json();
    ASSERT_EQ(body["cookies"].size(), 300u);
    EXPECT_EQ(body["cookies"][0].dump(),
              R"({"name":"c0","value":"v","domain":".banco.com","path":"/","expires":1767225600.5,"httpOnly":true,"secure":true,"sameSite":"Lax"})");
    EXPECT_EQ(body["cookies"][1].dump(), R"({"name":"c1","value":"v","domain":".banco.com","path":"/","httpOnly":true,"secure":true})");
    EXPECT_EQ(body["cookies"][299]["name"], "c299");
    EXPECT_FALSE(body.contains("userAgent"));
    EXPECT_EQ(body["storage"].dump(), R"([{"origin":"https://banco.com","local":[["k","v"]],"session":[]}])");
    EXPECT_EQ(body["steps"].dump(), R"([{"place":"banco.com/extrato","label":"Extrato"}])");

    runTask(client->savePageSession(QStringLiteral("k1"), {}, QStringLiteral("Mozilla/5.0"), {}, {}));
    EXPECT_EQ(lastLine(), R"(PUT /v1/rules/k1/page-session {"cookies":[],"userAgent":"Mozilla/5.0","storage":[],"steps":[]})");
}
