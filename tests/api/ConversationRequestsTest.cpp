#include "ServerRequestTest.h"

#include "Language.h"

#include "api/ConnectionOffer.h"

namespace {

const char *const unprepared = "Não consegui preparar a configuração recebida. Nenhum monitor foi criado; tente novamente.";
const char *const unsupported = "A configuração recebida não pode ser executada nesta versão. Nenhum monitor foi criado; "
                                "tente novamente ou atualize o app.";

// Offers used in the replies below.
const char *const intent = R"({"source":{"type":"stripe","n":1},"trigger":{"value":2.5}})";
const char *const authorization = R"({"provider":"stripe","available":true,"intent":{"source":{"type":"stripe"}},"connections":[]})";
const char *const unknownAuthorization = R"({"provider":"github","available":true,"intent":{},"connections":[]})";
const char *const credential = R"({"service":"Acme","name":"ACME_KEY","allowedOrigin":"https://api.acme.com","where":"Settings"})";
const char *const lowerCredential = R"({"service":"Acme","name":"acme_key","allowedOrigin":"https://api.acme.com","where":"Settings"})";
const char *const ruledVisit = R"({"kind":"browser_site_visit","host":"shop.com","color":"#16A34A","choosesPage":true,)"
                               R"("localMatch":{"anyOf":[{"allOf":[{"field":"text","op":"contains","value":"pix"}]}]}})";
const char *const plainVisit = R"({"kind":"browser_site_visit","host":"shop.com","color":"#16A34A"})";
const char *const unsupportedVisit = R"({"kind":"browser_site_visit","host":"Shop.com","color":"#16A34A"})";
const char *const chatWord = R"({"kind":"chat_word","url":"https://chat.example.com/c/a1","word":"deploy","color":"#DC2626"})";
const char *const brokenChat = R"({"kind":"chat_word","word":"deploy"})";
const char *const phone = R"({"kind":"phone_notification","label":"Pix","color":"#16A34A","vibration":"long"})";
const char *const wrongPhone = R"({"kind":"sms","label":"Pix","color":"#16A34A"})";

QByteArray reply(const char *kind, std::initializer_list<std::pair<const char *, const char *>> members)
{
    Json body = Json::object();
    if (kind)
        body["kind"] = kind;
    body["message"] = "Pronto";
    for (const auto &[key, value] : members)
        body[key] = Json::parse(value);
    return json::dump(body);
}

template<typename T>
T decoded(const char *text)
{
    return json::decode<T>(Json::parse(text));
}

SiteVisitRequest visitOf(const char *offer)
{
    return std::get<ConnectionOffer::SiteVisit>(decoded<ConnectionOffer>(offer).value).request;
}

class InterpretTest : public ServerRequestTest
{
protected:
    void SetUp() override
    {
        ServerRequestTest::SetUp();
        defaults.defaults->setValue(QStringLiteral("hkw.privateChatHosts"), QStringLiteral("chat.example.com"));
    }

    std::variant<IntentReply, ApiError> answer(const QByteArray &body)
    {
        server.route("POST", QStringLiteral("/v1/chat/intent"), StubReply::text(200, body));
        try {
            return runTask(client->interpret(QStringLiteral("avise"), ModelTier::fast, {}, {}));
        } catch (const ApiError &error) {
            return error;
        }
    }
};

} // namespace

TEST_F(InterpretTest, SendsTheMessageWithItsContext)
{
    server.route("POST", QStringLiteral("/v1/chat/intent"), StubReply::text(200, reply("clarification", {})));
    runTask(client->interpret(QStringLiteral("me avise de vendas"), ModelTier::smart,
                              {QStringLiteral("antes"), QStringLiteral("depois")},
                              ChatLine::chat({{true, QStringLiteral("antes")}, {false, QStringLiteral("Qual loja?")}}, 30)));
    const QString locale = expected("pt-BR", "en-US");
    EXPECT_EQ(lastLine(), "POST /v1/chat/intent {\"message\":\"me avise de vendas\",\"locale\":\"" + locale.toStdString()
                              + "\",\"modelTier\":\"smart\",\"context\":[\"antes\",\"depois\"],\"chat\":[{\"speaker\":\"person\","
                                "\"text\":\"antes\"},{\"speaker\":\"app\",\"text\":\"Qual loja?\"}]}");
    EXPECT_EQ(server.lastRequest().header("content-type"), "application/json");
}

TEST_F(InterpretTest, EachReplyBecomesOneCase)
{
    using R = IntentReply;
    struct Case
    {
        const char *name;
        QByteArray body;
        std::variant<IntentReply, ApiError> expected;
    };
    const QString message = QStringLiteral("Pronto");
    const Case cases[] = {
        {"confirmation with an intent wins over every offer",
         reply("confirmation", {{"intent", intent}, {"authorization", authorization}, {"credential", credential},
                                {"connection", plainVisit}}),
         R{R::Listener{decoded<ParsedIntent>(intent), message}}},
        {"a known provider's authorization, whatever the kind", reply("other", {{"authorization", authorization}}),
         R{R::Authorization{decoded<AccountAuthorizationOffer>(authorization), message}}},
        {"an unknown provider is passed over", reply("clarification", {{"authorization", unknownAuthorization}}),
         R{R::Clarification{message}}},
        {"a credential with a ruled site visit as alternative",
         reply("clarification", {{"credential", credential}, {"connection", ruledVisit}}),
         R{R::Credential{decoded<CredentialRequest>(credential), visitOf(ruledVisit), message}}},
        {"a credential whose site visit has no rule has no alternative",
         reply("clarification", {{"credential", credential}, {"connection", plainVisit}}),
         R{R::Credential{decoded<CredentialRequest>(credential), std::nullopt, message}}},
        {"an unsupported credential falls through", reply("clarification", {{"credential", lowerCredential}}),
         R{R::Clarification{message}}},
        {"a credential outside a clarification falls through", reply("other", {{"credential", credential}, {"connection", plainVisit}}),
         R{R::SiteVisit{visitOf(plainVisit), message, std::nullopt, std::nullopt}}},
        {"a phone offer without a connection", reply("anything", {{"phoneConnection", phone}}),
         R{R::PhoneWatch{decoded<PhoneWatchOffer>(phone), message}}},
        {"a site visit carries the phone offer and its page choice",
         reply("connection_offer", {{"connection", ruledVisit}, {"phoneConnection", phone}}),
         R{R::SiteVisit{visitOf(ruledVisit), message, decoded<PhoneWatchOffer>(phone), true}}},
        {"an unsupported site visit and a phone offer", reply("clarification", {{"connection", unsupportedVisit}, {"phoneConnection", phone}}),
         R{R::Clarification{message}}},
        {"a supported private conversation", reply("connection_offer", {{"connection", chatWord}}),
         R{R::Connection{std::get<ConnectionOffer::ChatWord>(decoded<ConnectionOffer>(chatWord).value).request, message}}},
        {"a phone offer of the wrong kind is absent", reply("clarification", {{"phoneConnection", wrongPhone}}),
         R{R::Clarification{message}}},
        {"an unknown kind with no offers", reply("smalltalk", {}), R{R::Clarification{message}}},
        {"a confirmation without intent or offer", reply("confirmation", {}), ApiError::transport(QString::fromUtf8(unsupported))},
        {"a confirmation whose intent is null", reply("confirmation", {{"intent", "null"}}),
         ApiError::transport(QString::fromUtf8(unsupported))},
        {"a connection offer that does not decode", reply("connection_offer", {{"connection", brokenChat}}),
         ApiError::transport(QString::fromUtf8(unsupported))},
        {"a connection offer with an unsupported site visit", reply("connection_offer", {{"connection", unsupportedVisit}}),
         ApiError::transport(QString::fromUtf8(unsupported))},
        {"no message", R"({"kind":"clarification"})", ApiError::transport(QString::fromUtf8(unprepared))},
        {"a message that is not text", R"({"kind":"clarification","message":3})", ApiError::transport(QString::fromUtf8(unprepared))},
        {"no kind", reply(nullptr, {}), ApiError::transport(QString::fromUtf8(unprepared))},
        {"not JSON", "<html>oops</html>", ApiError::transport(QString::fromUtf8(unprepared))},
        {"not an object", "[]", ApiError::transport(QString::fromUtf8(unprepared))},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(answer(c.body) == c.expected) << c.name;
}

TEST_F(InterpretTest, PrivateConversationsNeedConfiguredHosts)
{
    defaults.defaults->remove(QStringLiteral("hkw.privateChatHosts"));
    const auto result = answer(reply("clarification", {{"connection", chatWord}}));
    EXPECT_TRUE(result == (std::variant<IntentReply, ApiError>{IntentReply{IntentReply::Clarification{QStringLiteral("Pronto")}}}));
}

TEST_F(InterpretTest, ServerFailuresPassThrough)
{
    server.route("POST", QStringLiteral("/v1/chat/intent"), StubReply::json(Json{{"message", "Limite atingido"}}, 429));
    EXPECT_EQ(errorOf(client->interpret(QStringLiteral("x"), ModelTier::fast, {}, {})),
              ApiError::http(429, QStringLiteral("Limite atingido")));
}

TEST_F(ServerRequestTest, CreateListenerSendsTheIntentBackUnchanged)
{
    const char *listener = R"({"id":"r1","name":"Vendas","source":{"provider":"stripe"},"trigger":{"mode":"every_event"},)"
                           R"("delivery":{"soundKey":"cash","urgency":"normal"},"active":true,"updatedAt":"u1",)"
                           R"("hookUrl":"https://hooks.example.com/h1"})";
    server.route("POST", QStringLiteral("/v1/rules/from-intent"), StubReply::text(201, listener));
    const ParsedIntent sent{Json::parse(R"({"z":1,"a":[1.0,2],"source":{"type":"stripe"}})")};
    const QList<ConversationTurn> turns{{ConversationTurn::Speaker::person, QStringLiteral("vendas"), QStringLiteral("e1")},
                                        {ConversationTurn::Speaker::app, QStringLiteral("  "), {}}};

    const auto created = runTask(client->createListener(sent, std::nullopt, turns));
    EXPECT_EQ(lastLine(), R"(POST /v1/rules/from-intent {"intent":{"z":1,"a":[1.0,2],"source":{"type":"stripe"}},)"
                          R"("conversation":[{"speaker":"person","text":"vendas","exchangeId":"e1"},{"speaker":"app","text":"  "}]})");
    EXPECT_EQ(created.id, QStringLiteral("r1"));
    EXPECT_EQ(created.hookUrl, QStringLiteral("https://hooks.example.com/h1"));
    EXPECT_EQ(created.delivery.soundKey, SoundKey::cash);

    runTask(client->createListener(sent, QStringLiteral("Vendas"), {}));
    EXPECT_EQ(server.lastRequest().json()["name"], "Vendas");
    EXPECT_EQ(server.lastRequest().json()["conversation"], Json::array());

    server.route("POST", QStringLiteral("/v1/rules/from-intent"), StubReply::json(Json{{"id", "r1"}}));
    EXPECT_THROW(runTask(client->createListener(sent, std::nullopt, {})), DecodeError);
}

TEST_F(ServerRequestTest, ConversationAndRefinement)
{
    server.route("GET", QStringLiteral("/v1/rules/*/conversation"),
                 StubReply::text(200, R"([{"speaker":"person","text":"oi"},{"speaker":"app","text":"olá","exchangeId":"e"}])"));
    const auto turns = runTask(client->conversation(QStringLiteral("rule/1 x")));
    EXPECT_EQ(lastLine(), "GET /v1/rules/rule%2F1%20x/conversation ");
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns.at(1).exchangeId, QStringLiteral("e"));

    server.route("GET", QStringLiteral("/v1/rules/*/conversation"), StubReply::text(200, R"([{"speaker":"bot","text":"oi"}])"));
    EXPECT_THROW(runTask(client->conversation(QStringLiteral("r1"))), DecodeError);

    server.route("PATCH", QStringLiteral("/v1/rules/*/refine"), StubReply::json(Json{{"conversationReply", "Feito"}}));
    const QString answer = runTask(client->refineListener(QStringLiteral("r1"), QStringLiteral("mais alto"), QStringLiteral("x1"),
                                                          ModelTier::fast, {QStringLiteral("User: oi")}));
    EXPECT_EQ(answer, QStringLiteral("Feito"));
    EXPECT_EQ(lastLine(), "PATCH /v1/rules/r1/refine {\"message\":\"mais alto\",\"exchangeId\":\"x1\",\"locale\":\""
                              + expected("pt-BR", "en-US").toStdString() + "\",\"modelTier\":\"fast\",\"context\":[\"User: oi\"]}");

    server.route("PATCH", QStringLiteral("/v1/rules/*/refine"), StubReply::json(Json::object()));
    EXPECT_THROW(runTask(client->refineListener(QStringLiteral("r1"), QStringLiteral("m"), QStringLiteral("x"), ModelTier::fast, {})),
                 DecodeError);
}

TEST_F(ServerRequestTest, TheInterpreterAndTheRefinementHaveTheirOwnTimeOuts)
{
    server.route("POST", QStringLiteral("/v1/chat/intent"), StubReply::text(200, reply("clarification", {})).held());
    server.route("PATCH", QStringLiteral("/v1/rules/*/refine"), StubReply::json(Json{{"conversationReply", "ok"}}).held());
    ApiClient::Timeouts timeouts = client->timeouts();
    timeouts.request = 60;
    timeouts.interpret = 0.3;
    timeouts.refine = 60;
    client->setTimeouts(timeouts);
    EXPECT_EQ(errorOf(client->interpret(QStringLiteral("x"), ModelTier::fast, {}, {})).kind(), ApiError::Kind::network);

    timeouts.interpret = 60;
    timeouts.refine = 0.3;
    client->setTimeouts(timeouts);
    EXPECT_EQ(errorOf(client->refineListener(QStringLiteral("r1"), QStringLiteral("m"), QStringLiteral("e"), ModelTier::fast, {})).kind(),
              ApiError::Kind::network);
}
