// The conversation turn against the development server: a request becomes a server watcher, a focused
// watcher is refined, each kind of interpreter reply lands where it belongs, and late results of a turn
// that was closed are dropped.

#include "alerts/SoundPlayer.h"
#include "app/AccountController.h"

#include "ConversationFixture.h"
#include "app/SessionController.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace conversation;


TEST_F(TurnTest, ARequestBecomesAServerWatcherAndTheConversationClosesByItself)
{
    // The refresh after the creation waits, so that the list shows what the creation itself did.
    server.route("GET", QStringLiteral("/v1/monitors"), StubReply::json(dev.monitors()).held());
    say(QStringLiteral("  avise vendas  "));

    // The message went out as typed, with the conversation so far.
    ASSERT_EQ(sent("POST", "/v1/chat/intent").size(), 1);
    const Json asked = sent("POST", "/v1/chat/intent").first().json();
    EXPECT_EQ(asked["message"], "  avise vendas  ");
    EXPECT_EQ(asked["modelTier"], "fast");
    EXPECT_EQ(asked["context"], Json::array());

    ASSERT_EQ(sent("POST", "/v1/rules/from-intent").size(), 1);
    const Json created = sent("POST", "/v1/rules/from-intent").first().json();
    const QString exchange = model->conversation().transcript().first().exchangeId.value_or(QString());
    EXPECT_EQ(exchange, exchange.toUpper());
    EXPECT_FALSE(QUuid::fromString(exchange).isNull());
    ASSERT_EQ(created["conversation"].size(), 2u);
    EXPECT_EQ(created["conversation"][0]["speaker"], "person");
    EXPECT_EQ(created["conversation"][0]["exchangeId"], exchange.toStdString());
    EXPECT_EQ(created["conversation"][1]["text"], "Pronto: vou avisar.");
    EXPECT_EQ(created["conversation"][1]["exchangeId"], exchange.toStdString());
    EXPECT_FALSE(created.contains("name"));

    // The new watcher heads the list at once, pending, and is offered for undo.
    ASSERT_FALSE(model->session().monitors().isEmpty());
    EXPECT_EQ(model->session().monitors().first().rule.name, QStringLiteral("  avise vendas  "));
    EXPECT_EQ(model->session().monitors().first().health, QStringLiteral("pending"));
    EXPECT_EQ(model->session().monitors().first().rule.id, model->conversation().undoableListenerId());
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    server.releaseHeld();
    EXPECT_TRUE(model->conversation().undoableListenerId());
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("  avise vendas  "), QStringLiteral("Pronto: vou avisar.")}));
    EXPECT_FALSE(lastLine().exchangeId);
    EXPECT_EQ(model->conversation().contextAnchor(), 2);

    clock.advance(0.75);
    ASSERT_TRUE(spinUntil([&] { return model->conversation().transcript().isEmpty(); }));
    EXPECT_FALSE(model->conversation().undoableListenerId());
    ASSERT_TRUE(spinUntil([&] { return vault->values.value(draftKey) == QStringLiteral("[]"); }));
}

TEST_F(TurnTest, TheConversationStaysOpenWhileTheUserTypesOrAWebhookAddressIsShown)
{
    model->conversation().setHasChatDraft(true);
    say(QStringLiteral("avise vendas"));
    clock.advance(0.75);
    spin(50);
    EXPECT_EQ(model->conversation().transcript().size(), 2);
    model->conversation().setHasChatDraft(false);
    clock.advance(5);
    spin(50);
    EXPECT_EQ(model->conversation().transcript().size(), 2); // it does not close later by itself either

    model->conversation().closeCurrentConversation();
    server.route("POST", QStringLiteral("/v1/rules/from-intent"),
                 StubReply::json(Json{{"id", "r-hook"},
                                      {"name", "Webhook"},
                                      {"source", {{"provider", "inbound"}}},
                                      {"trigger", {{"mode", "every_event"}}},
                                      {"delivery", {{"soundKey", "cash"}, {"urgency", "normal"}}},
                                      {"active", true},
                                      {"updatedAt", "2026-12-01T10:00:00Z"},
                                      {"hookUrl", "https://hooks.example/abc"}}));
    say(QStringLiteral("avise quando chegar um POST"));
    EXPECT_EQ(model->conversation().hookToShow(), QStringLiteral("https://hooks.example/abc"));
    EXPECT_EQ(lastLine().text, expected("Envie um POST para este endereço e você vai ouvir. Ele aparece só uma vez — copie agora.",
                                        "POST anything here and you will hear it. Shown once — copy it now."));
    clock.advance(0.75);
    spin(50);
    EXPECT_EQ(model->conversation().transcript().size(), 3);

    model->conversation().copyHook();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://hooks.example/abc"));
    EXPECT_FALSE(model->conversation().hookToShow());
    EXPECT_EQ(lastLine().text, expected("Copiado.", "Copied."));
    clock.advance(0.75);
    EXPECT_TRUE(spinUntil([&] { return model->conversation().transcript().isEmpty(); }));
}

TEST_F(TurnTest, AFocusedServerWatcherIsRefinedWithTheTurnsExchangeIdentifier)
{
    const Monitor watcher = model->session().monitors().first();
    model->conversation().focus(watcher);
    ASSERT_TRUE(spinUntil([&] { return !model->conversation().isLoadingConversation(); }));
    EXPECT_EQ(model->conversation().conversationStatus(), expected("Nenhuma mensagem anterior foi salva para este monitor.",
                                                    "No earlier messages were saved for this watcher."));
    const int draftWrites = int(vault->writes.size());

    say(QStringLiteral("volume 30%"));
    say(QStringLiteral("e só à noite"));
    const QByteArray path = "/v1/rules/" + watcher.rule.id.toUtf8() + "/refine";
    ASSERT_EQ(sent("PATCH", path.constData()).size(), 2);
    const Json first = sent("PATCH", path.constData()).first().json();
    EXPECT_EQ(first["message"], "volume 30%"); // a volume command here is a refinement
    EXPECT_EQ(first["context"], Json::array());
    const Json second = sent("PATCH", path.constData()).last().json();
    EXPECT_EQ(second["context"], Json::array({"User: volume 30%", "App: Ajustado."}));
    EXPECT_EQ(second["exchangeId"], model->conversation().transcript()[2].exchangeId.value_or(QString()).toStdString());
    EXPECT_EQ(lastLine().text, QStringLiteral("Ajustado."));
    EXPECT_EQ(lastLine().exchangeId, model->conversation().transcript()[2].exchangeId);
    EXPECT_TRUE(sent("POST", "/v1/chat/intent").isEmpty());
    // A server watcher's conversation is not the draft.
    EXPECT_EQ(int(vault->writes.size()), draftWrites);
}

TEST_F(TurnTest, AFailureBecomesALineWithoutExchangeIdentifierAndTheUserCanSendAgain)
{
    server.route("POST", QStringLiteral("/v1/chat/intent"), StubReply::json(Json{{"message", "Limite de pedidos."}}, 429));
    say(QStringLiteral("avise vendas"));
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("avise vendas"), QStringLiteral("Limite de pedidos.")}));
    EXPECT_FALSE(lastLine().exchangeId);
    EXPECT_TRUE(model->conversation().transcript().first().exchangeId);
    EXPECT_FALSE(model->conversation().isInterpreting());
}

TEST_F(TurnTest, ClosingWhileTheInterpreterWorksDropsItsAnswer)
{
    server.route("POST", QStringLiteral("/v1/chat/intent"),
                 StubReply::json(Json{{"kind", "clarification"}, {"message", "Qual loja?"}}).held());
    model->conversation().ask(QStringLiteral("avise vendas"));
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(model->conversation().isInterpreting());
    EXPECT_TRUE(model->conversation().closeCurrentConversation());
    EXPECT_FALSE(model->conversation().isInterpreting());

    server.route("POST", QStringLiteral("/v1/chat/intent"), StubReply::json(Json{{"kind", "clarification"}, {"message", "Outra?"}}));
    say(QStringLiteral("avise reembolsos"));
    server.releaseHeld();
    spin(100);
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("avise reembolsos"), QStringLiteral("Outra?")}));
}

TEST_F(TurnTest, ANewSessionStopsTheTurnWithoutWaitingForTheInterpreter)
{
    server.route("POST", QStringLiteral("/v1/chat/intent"),
                 StubReply::json(Json{{"kind", "clarification"}, {"message", "Qual loja?"}}).held());
    model->conversation().ask(QStringLiteral("avise vendas"));
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    model->session().signIn();
    EXPECT_TRUE(spinUntil([&] { return !model->conversation().isInterpreting(); }));
    server.releaseHeld();
    spin(100);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("avise vendas")});
}

TEST_F(TurnTest, NothingStartsForABlankMessageOrWhileSendingIsBlocked)
{
    say(QStringLiteral(" \n\t "));
    EXPECT_TRUE(model->conversation().transcript().isEmpty());

    server.route("POST", QStringLiteral("/v1/chat/intent"), StubReply::json(Json{{"kind", "clarification"}, {"message", "?"}}).held());
    model->conversation().ask(QStringLiteral("primeira"));
    model->conversation().ask(QStringLiteral("segunda")); // a turn runs
    EXPECT_EQ(texts(), QStringList{QStringLiteral("primeira")});
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    server.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return !model->conversation().isInterpreting(); }));
    EXPECT_EQ(sent("POST", "/v1/chat/intent").size(), 1);
}

TEST_F(TurnTest, TheInterpreterGetsTheEarlierRequestsOfTheCurrentRequestOnly)
{
    server.route("POST", QStringLiteral("/v1/chat/intent"), StubReply::json(Json{{"kind", "clarification"}, {"message", "E?"}}));
    for (int i = 1; i <= 20; ++i)
        say(QStringLiteral("pedido %1").arg(i));
    say(QStringLiteral("o último"));
    const Json asked = sent("POST", "/v1/chat/intent").last().json();
    Json context = Json::array({"pedido 1"});
    for (int i = 10; i <= 20; ++i)
        context.push_back(QStringLiteral("pedido %1").arg(i).toStdString());
    EXPECT_EQ(asked["context"], context);
    ASSERT_EQ(asked["chat"].size(), 30u);
    EXPECT_EQ(asked["chat"][0], (Json{{"speaker", "person"}, {"text", "pedido 1"}}));
    EXPECT_EQ(asked["chat"][29], (Json{{"speaker", "app"}, {"text", "E?"}}));
}

TEST_F(TurnTest, ACancelledPhoneWatchIsStillCreatedAndItsOutcomeIsShown)
{
    struct Case
    {
        const char *name;
        StubReply answer;
        QString line;
    };
    const QList<Case> cases{
        {"created", StubReply::json(Json{{"id", "dw-1"}, {"updatedAt", "2026-12-01T10:00:00Z"}}), QStringLiteral("Vou avisar no celular.")},
        {"refused", StubReply::json(Json{{"message", "Down."}}, 503),
         expected("Não consegui salvar o monitor do celular agora. Tente de novo em instantes.",
                  "I could not save the phone watcher right now. Try again in a moment.")},
    };
    interpreterAnswers(Json{{"kind", "phone_offer"}, {"message", "Vou avisar no celular."}, {"phoneConnection", phoneOffer()}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        StubReply answer = c.answer;
        server.route("POST", QStringLiteral("/v1/device-watchers"), answer.held());
        model->conversation().ask(QStringLiteral("avise pix no celular"));
        ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
        model->conversation().closeCurrentConversation();
        ASSERT_TRUE(model->conversation().transcript().isEmpty());
        server.releaseHeld();

        // The request was sent before the close: its line still comes.
        ASSERT_TRUE(spinUntil([&] { return model->conversation().transcript().size() == 1; }));
        EXPECT_EQ(lastLine().text, c.line);
        EXPECT_EQ(lastLine().speaker, ChatTurn::Speaker::app);
        const Json body = sent("POST", "/v1/device-watchers").first().json();
        EXPECT_EQ(body["device"], (Json{{"runner", "android"}, {"definition", phoneDefinition()}}));
        EXPECT_EQ(body["delivery"], (Json{{"colors", Json::array({"#00FF00"})}}));
        if (QByteArray(c.name) == "created") {
            // The new watcher is loaded into the list.
            EXPECT_TRUE(spinUntil([&] { return !sent("GET", "/v1/monitors").isEmpty(); }));
        }
        model->conversation().closeCurrentConversation();
    }
}

// The name sent is cut to 80 visible characters: an emoji across the cut stays whole.
TEST_F(TurnTest, APhoneWatchersNameIsCutByVisibleCharacters)
{
    Json offer = phoneOffer();
    const QString kept = QString(79, QLatin1Char('a')) + QStringLiteral("🙂");
    offer["label"] = (kept + QStringLiteral(" e mais")).toStdString();
    interpreterAnswers(Json{{"kind", "phone_offer"}, {"message", "Vou avisar no celular."}, {"phoneConnection", offer}});
    say(QStringLiteral("avise pix no celular"));
    ASSERT_EQ(sent("POST", "/v1/device-watchers").size(), 1);
    EXPECT_EQ(sent("POST", "/v1/device-watchers").first().json()["name"], kept.toStdString());
}

TEST_F(TurnTest, APhoneWatchAnswersWithItsSummaryOrItsFailureAndStaysOpen)
{
    interpreterAnswers(Json{{"kind", "phone_offer"}, {"message", "Vou avisar no celular."}, {"phoneConnection", phoneOffer()}});
    say(QStringLiteral("avise pix no celular"));
    EXPECT_EQ(lastLine().text, QStringLiteral("Vou avisar no celular."));
    EXPECT_EQ(lastLine().exchangeId, model->conversation().transcript().first().exchangeId);

    server.route("POST", QStringLiteral("/v1/device-watchers"), StubReply::json(Json{{"message", "Down."}}, 503));
    say(QStringLiteral("de novo"));
    EXPECT_EQ(lastLine().text, expected("Não consegui salvar o monitor do celular agora. Tente de novo em instantes.",
                                        "I could not save the phone watcher right now. Try again in a moment."));
    clock.advance(1);
    spin(50);
    EXPECT_EQ(model->conversation().transcript().size(), 4);
}

TEST_F(TurnTest, OffersAndQuestionsAreShownWithTheSummary)
{
    interpreterAnswers(Json{{"kind", "clarification"}, {"message", "Conecte sua conta."},
                            {"authorization", {{"provider", "stripe"}, {"available", true}, {"intent", Json::object()},
                                               {"connections", Json::array()}}}});
    say(QStringLiteral("vendas stripe"));
    ASSERT_TRUE(model->account().pendingAuthorization());
    EXPECT_EQ(model->account().pendingAuthorization()->provider, QStringLiteral("stripe"));
    EXPECT_EQ(lastLine().text, QStringLiteral("Conecte sua conta."));

    interpreterAnswers(Json{{"kind", "clarification"}, {"message", "Preciso da chave."},
                            {"credential", {{"service", "Loja"}, {"name", "LOJA_KEY"}, {"allowedOrigin", "https://api.loja.example"},
                                            {"where", "Painel"}}}});
    say(QStringLiteral("pedidos da loja"));
    EXPECT_FALSE(model->account().pendingAuthorization()); // the new turn withdrew the offer
    ASSERT_TRUE(model->conversation().pendingCredential());
    EXPECT_EQ(model->conversation().pendingCredential()->name, QStringLiteral("LOJA_KEY"));
    EXPECT_FALSE(model->conversation().credentialAlternative());
    EXPECT_EQ(lastLine().text, QStringLiteral("Preciso da chave."));

    interpreterAnswers(Json{{"kind", "clarification"}, {"message", "Qual loja?"}});
    say(QStringLiteral("outra"));
    EXPECT_FALSE(model->conversation().pendingCredential());
    EXPECT_EQ(lastLine().text, QStringLiteral("Qual loja?"));
    EXPECT_EQ(lastLine().exchangeId, model->conversation().transcript()[4].exchangeId);
}
