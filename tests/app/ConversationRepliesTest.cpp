// Replies that concern this computer's watchers, the volume command, undo, requested keys, and opening
// and closing the conversations of watchers.

#include "app/Diagnostics.h"

#include "ConversationFixture.h"
#include "app/SessionController.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace conversation;

namespace {

Json pageWatcher(const char *host = "loja.example", std::optional<Json> rule = pageRule("pedido"))
{
    Json request{{"host", host}, {"observation", "page_content"}, {"semanticRequest", "pedidos novos"}};
    if (rule)
        request["localMatch"] = *rule;
    return request;
}

Json credentialReply(Json alternative = nullptr)
{
    Json reply{{"kind", "clarification"},
               {"message", "Preciso da chave."},
               {"credential", {{"service", "Loja"}, {"name", "LOJA_KEY"}, {"allowedOrigin", "https://api.loja.example"}, {"where", "Painel"}}}};
    if (!alternative.is_null()) {
        alternative["kind"] = "browser_site_visit";
        alternative["color"] = "#FF0000";
        reply["connection"] = alternative;
    }
    return reply;
}

Json storedKey()
{
    return Json{{"id", "s1"}, {"name", "LOJA_KEY"}, {"hint", "…t"}, {"createdAt", "2026-12-01T10:00:00Z"}};
}

QString active(const char *summary)
{
    return expected("✓ Ativado neste computador. ", "✓ Active on this computer. ") + QString::fromUtf8(summary);
}

} // namespace

TEST_F(TurnTest, APageWatcherIsStoredFocusedAndItsKeptPageOpensWithoutAPreview)
{
    interpreterAnswers(siteVisitReply(pageWatcher(), "Vigio os pedidos."));
    say(QStringLiteral("avise pedidos na loja"));

    ASSERT_EQ(siteVisits->watched.size(), 1);
    EXPECT_FALSE(siteVisits->watched.first().second); // the kept page opens instead of a preview
    const QUuid id = siteVisits->list.first().id;
    EXPECT_EQ(model->conversation().focusedSiteVisitID(), id);
    EXPECT_EQ(lastLine().text, active("Vigio os pedidos."));
    EXPECT_EQ(lastLine().exchangeId, model->conversation().transcript().first().exchangeId);

    ASSERT_EQ(keptPages->shown.size(), 1);
    EXPECT_EQ(keptPages->shown.first().url, QUrl(QStringLiteral("https://loja.example")));
    EXPECT_EQ(keptPages->shown.first().word, QStringLiteral("pedido"));
    EXPECT_EQ(keptPages->shown.first().request, QStringLiteral("pedidos novos"));
    const QList<ConversationTurn> asked = keptPages->shown.first().conversation;
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].text, QStringLiteral("avise pedidos na loja"));
    EXPECT_EQ(asked[1].text, active("Vigio os pedidos."));
    // Kept for the server's copy of the watcher until its upload takes it, which may already have run.
    if (model->conversation().requestedIn().contains(id)) {
        EXPECT_EQ(model->conversation().requestedIn().value(id), asked);
    }
    EXPECT_TRUE(keptPages->choices.isEmpty());
    const auto &entries = model->diagnostics().entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const Diagnostics::Entry &e) {
        return e.code == QStringLiteral("setup_accepted") && e.monitorID == id.toString(QUuid::WithoutBraces).toUpper();
    }));

    // The conversation of a watcher of this computer is the draft, and closes by itself like any setup.
    ASSERT_TRUE(draftEndsWith(active("Vigio os pedidos.")));
    clock.advance(0.75);
    EXPECT_TRUE(spinUntil([&] { return model->conversation().transcript().isEmpty() && !model->conversation().focusedSiteVisitID(); }));
}

TEST_F(TurnTest, AWatcherOfThisComputerThatNeedsALocalRuleIsRefusedWithoutOne)
{
    struct Case
    {
        const char *what;
        Json request;
        bool accepted;
    };
    const QList<Case> cases{
        {"page text without rule", pageWatcher("loja.example", std::nullopt), false},
        {"subject without rule", Json{{"host", "loja.example"}, {"contains", "pix"}, {"semanticRequest", "pix"}}, false},
        {"images without rule",
         Json{{"host", "loja.example"}, {"observation", "page_content"}, {"visualDetector", "nudity"}, {"semanticRequest", "nudez"}},
         true},
        {"plain visit", Json{{"host", "loja.example"}}, true},
        {"page text, rule without a word", pageWatcher("loja.example", Json{{"anyOf", Json::array()}}), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        model->conversation().closeCurrentConversation();
        siteVisits->watched.clear();
        keptPages->shown.clear();
        interpreterAnswers(siteVisitReply(c.request, "Ok."));
        say(QStringLiteral("avise"));
        EXPECT_EQ(siteVisits->watched.size(), c.accepted ? 1 : 0);
        EXPECT_TRUE(keptPages->shown.isEmpty());
        if (c.accepted) {
            EXPECT_EQ(lastLine().text, active("Ok."));
            EXPECT_TRUE(siteVisits->watched.first().second); // announced by a preview
        } else {
            EXPECT_EQ(lastLine().text, expected("Edite este pedido para gerar uma regra local. A IA não é usada durante o monitoramento.",
                                                "Edit this request to generate a local rule. AI is not used during monitoring."));
            EXPECT_FALSE(lastLine().exchangeId);
            EXPECT_FALSE(model->conversation().focusedSiteVisitID());
        }
    }
}

TEST_F(TurnTest, InTheConversationOfAWatcherOfThisComputerRepliesChangeThatWatcher)
{
    const FakeSiteVisits::Record record = siteVisits->add({}, QStringLiteral("Pedidos"));
    model->conversation().talkAbout(record);
    EXPECT_EQ(texts(), QStringList{expected("Acompanho loja.example neste computador. Se quiser restringir o assunto ou as fontes, é só pedir.",
                                            "Watching loja.example on this computer. If you want to narrow the subject or sources, just ask.")});

    Json reply = siteVisitReply(Json{{"host", "loja.example"}}, "Agora só a loja.");
    reply["phoneConnection"] = phoneOffer();
    reply["connection"]["choosesPage"] = false;
    interpreterAnswers(reply);
    say(QStringLiteral("só a loja"));
    ASSERT_EQ(siteVisits->updated.size(), 1);
    EXPECT_EQ(siteVisits->updated.first().first, record.id);
    EXPECT_TRUE(siteVisits->watched.isEmpty());
    // The changed watcher may be mirrored on the server meanwhile; no phone version is made of it.
    for (const StubRequest &request : server.requestsTo("POST", "/v1/device-watchers"))
        EXPECT_NE(request.json()["device"]["runner"], "android");
    EXPECT_EQ(keptPages->choices, (QList<std::pair<bool, QString>>{{false, QStringLiteral("loja.example")}}));
    EXPECT_EQ(lastLine().text, expected("✓ Atualizado. Agora só a loja. A janela de login volta a fechar sozinha quando achar a página.",
                                        "✓ Updated. Agora só a loja. The sign-in window closes by itself again once it finds the page."));
    EXPECT_TRUE(model->conversation().requestedIn().isEmpty());

    interpreterAnswers(Json{{"kind", "confirmation"}, {"message", "Criado."}, {"intent", {{"name", "x"}}}});
    say(QStringLiteral("crie um monitor no servidor"));
    EXPECT_EQ(lastLine().text, QStringLiteral("Não consegui aplicar essa alteração ao monitor deste computador. A configuração anterior foi "
                                              "preservada; diga qual condição deseja mudar."));
    EXPECT_TRUE(server.requestsTo("POST", "/v1/rules/from-intent").isEmpty());

    interpreterAnswers(Json{{"kind", "clarification"}, {"message", "Qual página?"}});
    say(QStringLiteral("mude"));
    EXPECT_EQ(lastLine().text, QStringLiteral("Qual página?\n")
                                   + expected("O monitor “Pedidos” continua ativo, como estava.", "The “Pedidos” watcher is still active, unchanged."));
    const auto &entries = model->diagnostics().entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const Diagnostics::Entry &e) {
        return e.code == QStringLiteral("setup_rejected") && e.monitorID == record.id.toString(QUuid::WithoutBraces).toUpper();
    }));
}

// Each message typed into the conversation of a watcher of this computer shows again as its own line,
// with the line that answered it, when the conversation is opened again; another watcher's conversation
// opens with its own request.
TEST_F(TurnTest, AWatcherOfThisComputersConversationReopensWithEachOfItsTurns)
{
    const FakeSiteVisits::Record record = siteVisits->add({}, QStringLiteral("Pedidos"));
    const FakeSiteVisits::Record other = siteVisits->add({}, QStringLiteral("Outro"));
    model->conversation().talkAbout(record);
    Json reply = siteVisitReply(Json{{"host", "loja.example"}, {"semanticRequest", "Só a loja. Também de noite."}}, "Agora só a loja.");
    interpreterAnswers(reply);
    say(QStringLiteral("Só a loja."));
    say(QStringLiteral("Também de noite."));
    const QStringList shown = texts();
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown.at(1), QStringLiteral("Só a loja."));
    EXPECT_EQ(shown.at(3), QStringLiteral("Também de noite."));

    model->conversation().closeCurrentConversation();
    model->conversation().talkAbout(other);
    EXPECT_EQ(texts().size(), 1);
    model->conversation().talkAbout(siteVisits->list.first());
    EXPECT_EQ(texts(), shown);
}

TEST_F(TurnTest, AVolumeCommandChangesOnlyThatWatcherWithoutTheServer)
{
    const FakeSiteVisits::Record record = siteVisits->add();
    model->conversation().talkAbout(record);
    say(QStringLiteral("abaixe o volume"));
    EXPECT_EQ(siteVisits->list.first().request.volume, 0.5);
    EXPECT_EQ(lastLine().text, expected("Volume deste monitor: 50% (antes 100%). Só ele muda; os outros continuam como estão.",
                                        "This watcher's volume: 50% (was 100%). Only this one changes; the others stay as they are."));
    EXPECT_EQ(lastLine().exchangeId, model->conversation().transcript()[1].exchangeId);
    EXPECT_TRUE(server.requestsTo("POST", "/v1/chat/intent").isEmpty());

    // Once the watcher is gone the message goes to the interpreter.
    siteVisits->list.clear();
    interpreterAnswers(Json{{"kind", "clarification"}, {"message", "Qual monitor?"}});
    say(QStringLiteral("abaixe o volume"));
    EXPECT_EQ(server.requestsTo("POST", "/v1/chat/intent").size(), 1);
}

TEST_F(TurnTest, APhoneVersionIsMadeOnceAndAFailureIsNotedInTheHeadline)
{
    Json reply = siteVisitReply(Json{{"host", "banco.example"}}, "Aviso do pix.");
    reply["phoneConnection"] = phoneOffer();
    interpreterAnswers(reply);
    server.route("POST", QStringLiteral("/v1/device-watchers"), StubReply::json(Json{{"message", "Down."}}, 503));
    say(QStringLiteral("pix"));
    EXPECT_EQ(siteVisits->watched.size(), 1);
    EXPECT_EQ(lastLine().text, active("Aviso do pix.")
                                   + expected(" Não consegui salvar a versão do celular agora; peça o mesmo no Tollbeck do Android.",
                                              " I could not save the phone version right now; ask the same in Tollbeck on Android."));

    // An android watcher with the same definition is already listed: no second one.
    Json listed = dev.monitors();
    listed.push_back(Json{{"rule",
                           {{"id", "android-1"},
                            {"name", "Pix"},
                            {"source", {{"provider", "device"}, {"device", {{"runner", "android"}, {"definition", phoneDefinition()}}}}},
                            {"trigger", {{"mode", "every_event"}}},
                            {"delivery", {{"soundKey", "cash"}, {"urgency", "normal"}}},
                            {"active", true},
                            {"updatedAt", "2026-12-01T10:00:00Z"}}},
                          {"health", "healthy"}});
    server.route("GET", QStringLiteral("/v1/monitors"), StubReply::json(listed));
    runTask(model->session().refreshMonitors(false, false));
    model->conversation().closeCurrentConversation();
    server.clearRequests();
    say(QStringLiteral("pix de novo"));
    // The watchers of this computer are mirrored too; no phone version is among them.
    for (const StubRequest &request : server.requestsTo("POST", "/v1/device-watchers"))
        EXPECT_NE(request.json()["device"]["runner"], "android");
    EXPECT_EQ(lastLine().text, active("Aviso do pix."));
}

// The phone version of a page watcher, once sent, still tells how it went when the conversation was
// closed while it was being made.
TEST_F(TurnTest, APhoneVersionAnsweringAfterTheConversationClosedIsStillTold)
{
    struct Case
    {
        const char *name;
        StubReply answer;
        QString line;
    };
    const QList<Case> cases{
        {"created", StubReply::json(Json{{"id", "dw-1"}, {"updatedAt", "2026-12-01T10:00:00Z"}}), active("Aviso do pix.")},
        {"refused", StubReply::json(Json{{"message", "Down."}}, 503),
         active("Aviso do pix.")
             + expected(" Não consegui salvar a versão do celular agora; peça o mesmo no Tollbeck do Android.",
                        " I could not save the phone version right now; ask the same in Tollbeck on Android.")},
    };
    Json reply = siteVisitReply(Json{{"host", "banco.example"}}, "Aviso do pix.");
    reply["phoneConnection"] = phoneOffer();
    interpreterAnswers(reply);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StubReply answer = c.answer;
        server.route("POST", QStringLiteral("/v1/device-watchers"), answer.held());
        server.clearRequests();
        model->conversation().ask(QStringLiteral("pix"));
        ASSERT_TRUE(spinUntil([&] {
            for (const StubRequest &request : sent("POST", "/v1/device-watchers")) {
                if (request.json()["device"]["runner"] == "android")
                    return true;
            }
            return false;
        }));
        model->conversation().closeCurrentConversation();
        ASSERT_TRUE(model->conversation().transcript().isEmpty());
        server.releaseHeld();

        ASSERT_TRUE(spinUntil([&] { return model->conversation().transcript().size() == 1; }));
        EXPECT_EQ(lastLine().text, c.line);
        EXPECT_EQ(lastLine().speaker, ChatTurn::Speaker::app);
        model->conversation().closeCurrentConversation();
        spin(20);
        server.releaseHeld();
    }
}

TEST_F(TurnTest, AWatcherTheStoreRefusesOpensNoPageButItsPageChoiceStands)
{
    siteVisits->refuses = true;
    Json reply = siteVisitReply(pageWatcher(), "Ok.");
    reply["connection"]["choosesPage"] = true;
    interpreterAnswers(reply);
    say(QStringLiteral("avise"));
    EXPECT_EQ(lastLine().text, QStringLiteral("Não consegui salvar este monitor no computador. Tente novamente."));
    // The choice of how the page is kept is made before the watcher is stored.
    const QList<std::pair<bool, QString>> chosen{{true, QStringLiteral("loja.example")}};
    EXPECT_EQ(keptPages->choices, chosen);
    EXPECT_TRUE(keptPages->shown.isEmpty());

    siteVisits->error = QStringLiteral("Could not save this computer's watchers yet; retrying.");
    say(QStringLiteral("avise de novo"));
    EXPECT_EQ(lastLine().text, QStringLiteral("Could not save this computer's watchers yet; retrying."));
    EXPECT_EQ(keptPages->choices, chosen + chosen);
    EXPECT_TRUE(keptPages->shown.isEmpty());
}

TEST_F(TurnTest, APrivateConversationBecomesTheFocusedWatcher)
{
    const QString url = QStringLiteral("https://chat.example/c/abc");
    qputenv("HKW_PRIVATE_CHAT_HOSTS", "chat.example");
    const Json offer{{"kind", "assistant_chat"}, {"url", url.toStdString()}, {"word", "pronto"}, {"color", "#112233"}};
    interpreterAnswers(Json{{"kind", "connection_offer"}, {"message", "Vigio a conversa."}, {"connection", offer}});
    say(QStringLiteral("avise quando a resposta disser pronto"));
    ASSERT_EQ(privateChats->list.size(), 1);
    EXPECT_EQ(model->conversation().focusedPrivateID(), privateChats->list.first().id);
    EXPECT_EQ(lastLine().text, QStringLiteral("Vigio a conversa."));

    // Closing keeps the lines in the record.
    clock.advance(0.75);
    ASSERT_TRUE(spinUntil([&] { return !model->conversation().focusedPrivateID(); }));
    ASSERT_TRUE(privateChats->list.first().conversation);
    EXPECT_EQ(privateChats->list.first().conversation->last().text, QStringLiteral("Vigio a conversa."));

    privateChats->refuses = true;
    say(QStringLiteral("de novo"));
    EXPECT_EQ(lastLine().text,
              QStringLiteral("Não consegui salvar o monitor de conversa. Confira o acesso e o limite de monitores antes de tentar novamente."));
    qunsetenv("HKW_PRIVATE_CHAT_HOSTS");
}

TEST_F(TurnTest, APrivateConversationOpensWithItsLinesAndClosesEvenWhenItsRecordIsGone)
{
    PrivateChatRequest request;
    request.url = QStringLiteral("https://chat.example/c/abc");
    request.word = QStringLiteral("pronto");
    PrivateChatsService::Record added;
    added.id = QUuid::createUuid();
    added.request = request;
    privateChats->list.append(added);
    const PrivateChatsService::Record record = privateChats->list.first();

    model->conversation().togglePrivateConversation(record);
    EXPECT_EQ(texts(), QStringList{expected("Observando “pronto” em https://chat.example/c/abc.",
                                            "Watching https://chat.example/c/abc for “pronto”.")});
    // A refused save opens it again with its lines.
    privateChats->saveFails = true;
    model->conversation().closeCurrentConversation();
    EXPECT_EQ(model->conversation().focusedPrivateID(), record.id);
    EXPECT_EQ(model->conversation().transcript().size(), 1);
    privateChats->saveFails = false;
    model->conversation().togglePrivateConversation(record); // the second click closes and keeps the line
    EXPECT_FALSE(model->conversation().focusedPrivateID());
    ASSERT_EQ(privateChats->list.first().conversation->size(), 1);

    // Removed while open: nothing can keep the lines, and it closes all the same.
    model->conversation().togglePrivateConversation(privateChats->list.first());
    EXPECT_EQ(model->conversation().transcript().size(), 1);
    privateChats->list.clear();
    EXPECT_TRUE(model->conversation().closeCurrentConversation());
    EXPECT_FALSE(model->conversation().focusedPrivateID());
    EXPECT_TRUE(model->conversation().transcript().isEmpty());
}

// The keyring takes its time: the private conversation closes only once its lines are stored, and what
// was opened meanwhile opens then.
TEST_F(TurnTest, APrivateConversationStaysOpenUntilItsLinesAreStored)
{
    PrivateChatRequest request;
    request.url = QStringLiteral("https://chat.example/c/abc");
    request.word = QStringLiteral("pronto");
    PrivateChatsService::Record added;
    added.id = QUuid::createUuid();
    added.request = request;
    privateChats->list.append(added);
    const SiteVisitsService::Record other = siteVisits->add();
    model->conversation().togglePrivateConversation(privateChats->list.first());
    const QList<ChatTurn> lines = model->conversation().transcript();
    ASSERT_EQ(lines.size(), 1);
    privateChats->saveDelayMs = 30;

    // Refused: the close answers false, and opening another watcher's conversation meanwhile does not
    // take the lines away.
    privateChats->saveFails = true;
    EXPECT_FALSE(model->conversation().closeCurrentConversation());
    model->conversation().talkAbout(other);
    EXPECT_EQ(model->conversation().focusedPrivateID(), added.id);
    spin(100);
    EXPECT_EQ(model->conversation().focusedPrivateID(), added.id);
    EXPECT_FALSE(model->conversation().focusedSiteVisitID());
    EXPECT_EQ(model->conversation().transcript(), lines);
    EXPECT_FALSE(privateChats->list.first().conversation);

    // Stored: the conversation asked for meanwhile opens once the lines are kept.
    privateChats->saveFails = false;
    model->conversation().talkAbout(other);
    EXPECT_EQ(model->conversation().focusedPrivateID(), added.id);
    ASSERT_TRUE(spinUntil([&] { return model->conversation().focusedSiteVisitID() == other.id; }));
    EXPECT_FALSE(model->conversation().focusedPrivateID());
    ASSERT_TRUE(privateChats->list.first().conversation);
    EXPECT_EQ(privateChats->list.first().conversation->size(), 1);

    // A line that arrives while the lines are being stored keeps the conversation open.
    model->conversation().togglePrivateConversation(privateChats->list.first());
    EXPECT_FALSE(model->conversation().closeCurrentConversation());
    model->conversation().ask(QStringLiteral("e agora?"));
    spin(100);
    EXPECT_EQ(model->conversation().focusedPrivateID(), added.id);
}

TEST_F(TurnTest, UndoRemovesTheNewWatcherOrSaysWhyItCouldNot)
{
    say(QStringLiteral("avise vendas"));
    const QString id = *model->conversation().undoableListenerId();
    server.route("DELETE", QStringLiteral("/v1/rules/*"), StubReply::json(Json{{"message", "Sem conexão."}}, 503));
    model->conversation().undoLastListener();
    EXPECT_FALSE(model->conversation().undoableListenerId());
    ASSERT_TRUE(spinUntil([&] { return model->conversation().transcript().size() == 3; }));
    EXPECT_EQ(lastLine().text, expected("Não consegui remover o monitor: Sem conexão.", "Could not remove the watcher: Sem conexão."));

    model->conversation().closeCurrentConversation();
    server.route("DELETE", QStringLiteral("/v1/rules/*"), StubReply::text(204));
    say(QStringLiteral("avise reembolsos"));
    const QString second = *model->conversation().undoableListenerId();
    model->conversation().undoLastListener();
    ASSERT_TRUE(spinUntil([&] { return model->conversation().transcript().size() == 3; }));
    EXPECT_EQ(lastLine().text, expected("Removido. Quer pedir de outro jeito?", "Removed. Say it another way?"));
    EXPECT_EQ(server.requestsTo("DELETE", ("/v1/rules/" + second).toUtf8()).size(), 1);
    EXPECT_EQ(server.requestsTo("DELETE", ("/v1/rules/" + id).toUtf8()).size(), 1);
}

TEST_F(TurnTest, ASavedKeyContinuesTheSetupWithoutEverEnteringTheConversation)
{
    interpreterAnswers(credentialReply());
    say(QStringLiteral("pedidos da loja"));
    interpreterAnswers(Json{{"kind", "clarification"}, {"message", "Qual loja?"}});

    model->conversation().saveRequestedCredential(QStringLiteral(" \n "));
    model->conversation().saveRequestedCredential(QStringLiteral("abc\ndef"));
    EXPECT_FALSE(model->conversation().isSavingCredential());
    model->conversation().saveRequestedCredential(QStringLiteral("LOJA_KEY=\"s3cr3t\"\n"));
    ASSERT_TRUE(spinUntil([&] { return !model->conversation().isSavingCredential() && !model->conversation().isInterpreting() && model->conversation().transcript().size() == 4; }));
    ASSERT_EQ(server.requestsTo("PUT", "/v1/secrets").size(), 1);
    const Json saved = server.requestsTo("PUT", "/v1/secrets").first().json();
    EXPECT_EQ(saved, (Json{{"name", "LOJA_KEY"}, {"value", "s3cr3t"}, {"allowedOrigin", "https://api.loja.example"}}));
    EXPECT_FALSE(model->conversation().pendingCredential());
    EXPECT_EQ(model->conversation().transcript()[2].speaker, ChatTurn::Speaker::person);
    EXPECT_EQ(model->conversation().transcript()[2].text, expected("A credencial solicitada foi salva. Continue a configuração do monitor.",
                                                    "The requested credential was saved. Continue setting up the watcher."));
    ASSERT_TRUE(draftEndsWith(QStringLiteral("Qual loja?")));
    EXPECT_FALSE(vault->values.value(draftKey).contains(QStringLiteral("s3cr3t")));
    for (const StubRequest &request : server.requestsTo("POST", "/v1/chat/intent"))
        EXPECT_FALSE(request.body.contains("s3cr3t"));
}

TEST_F(TurnTest, AKeyThatCannotBeUsedNowLeavesAReason)
{
    // Refused by the server: the form stays with its failure text.
    interpreterAnswers(credentialReply());
    say(QStringLiteral("pedidos da loja"));
    server.route("PUT", QStringLiteral("/v1/secrets"), StubReply::json(Json{{"message", "value=abc rejected"}}, 400));
    model->conversation().saveRequestedCredential(QStringLiteral("abc"));
    ASSERT_TRUE(spinUntil([&] { return !model->conversation().isSavingCredential(); }));
    EXPECT_EQ(model->conversation().credentialStatus(), expected("Não consegui salvar a credencial. Ela não foi enviada ao chat; tente novamente.",
                                                  "Could not save the credential. It was not sent to chat; please try again."));
    EXPECT_TRUE(model->conversation().pendingCredential());

    // Saved after the conversation was closed: no follow-up.
    server.route("PUT", QStringLiteral("/v1/secrets"), StubReply::json(storedKey()).held());
    model->conversation().saveRequestedCredential(QStringLiteral("abc"));
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    model->conversation().closeCurrentConversation();
    server.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return !model->conversation().isSavingCredential(); }));
    EXPECT_TRUE(model->conversation().transcript().isEmpty());
    EXPECT_FALSE(model->conversation().credentialStatus());

    // Saved while the draft cannot be written: the conversation says why the setup did not go on.
    server.route("PUT", QStringLiteral("/v1/secrets"), StubReply::json(storedKey()).held());
    say(QStringLiteral("pedidos da loja"));
    model->conversation().saveRequestedCredential(QStringLiteral("abc"));
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    vault->unavailable = true;
    model->conversation().appendAppLine(QStringLiteral("…"));
    ASSERT_TRUE(spinUntil([&] { return !model->conversation().draftStorageReady(); }));
    server.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return !model->conversation().isSavingCredential(); }));
    EXPECT_EQ(lastLine().text, expected("A credencial foi salva, mas não consegui continuar a configuração agora. Peça de novo quando os "
                                        "dados salvos estiverem disponíveis.",
                                        "The credential was saved, but I could not continue the setup now. Ask again once saved data "
                                        "is available."));
}

// A new session (here a sign-in) voids what the older one was still waiting for: its answers change
// nothing that is shown and ask the server for nothing more.
TEST_F(TurnTest, AnswersArrivingAfterANewSessionBeganChangeNothing)
{
    struct Case
    {
        const char *name;
        const char *method;
        const char *path;
        StubReply answer;
        std::function<void()> begin;
    };
    std::optional<QCoro::Task<void>> refresh;
    const QList<Case> cases{
        {"a refresh of the watchers", "GET", "/v1/monitors", StubReply::json(dev.monitors()),
         [&] { refresh = model->session().refreshMonitors(true, false); }},
        {"the removal of a watcher just created", "DELETE", "/v1/rules/*", StubReply::text(204),
         [&] {
             // The refresh that follows the creation is over before the removal is asked for.
             const quint64 listed = model->session().monitorListings();
             say(QStringLiteral("avise vendas"));
             ASSERT_TRUE(spinUntil([&] { return model->session().monitorListings() > listed; }));
             model->conversation().undoLastListener();
         }},
        {"the save of a requested key", "PUT", "/v1/secrets", StubReply::json(storedKey()),
         [&] {
             interpreterAnswers(credentialReply());
             say(QStringLiteral("pedidos da loja"));
             model->conversation().saveRequestedCredential(QStringLiteral("abc"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        refresh.reset();
        makeWithStandIns();
        connect();
        spin(200); // what connecting started in the background is over
        StubReply held = c.answer;
        server.route(c.method, QString::fromLatin1(c.path), held.held());
        c.begin();
        ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
        const std::string lines = texts().join(QLatin1Char('\n')).toStdString();
        const quint64 listings = model->session().monitorListings();
        const int requests = server.requestCount();

        model->session().signIn();
        ASSERT_TRUE(spinUntil([&] { return model->session().connection().state == SessionController::Connection::State::failed; }));
        server.releaseHeld();
        if (refresh)
            runCoro(std::move(*refresh));
        ASSERT_TRUE(spinUntil([&] { return !model->conversation().isSavingCredential(); }));
        spin(100);
        EXPECT_EQ(texts().join(QLatin1Char('\n')).toStdString(), lines);
        EXPECT_EQ(model->session().monitorListings(), listings);
        EXPECT_EQ(server.requestCount(), requests) << server.requests().last().path.toStdString();
        EXPECT_FALSE(model->conversation().credentialStatus());
        server.route(c.method, QString::fromLatin1(c.path), c.answer);
    }
}

TEST_F(TurnTest, TheOfferedWatcherOfThisComputerStandsInForTheKey)
{
    interpreterAnswers(credentialReply(pageWatcher()));
    say(QStringLiteral("pedidos da loja"));
    ASSERT_TRUE(model->conversation().credentialAlternative());
    model->conversation().useCredentialAlternative();
    ASSERT_EQ(siteVisits->watched.size(), 1);
    EXPECT_TRUE(siteVisits->watched.first().second);
    EXPECT_FALSE(model->conversation().pendingCredential());
    EXPECT_EQ(lastLine().text, expected("Vou observar a página neste computador. Mantenha o computador, o Tollbeck e a página abertos.",
                                        "I will watch the page on this computer. Keep the computer, Tollbeck and the page open."));
    clock.advance(0.75);
    EXPECT_TRUE(spinUntil([&] { return model->conversation().transcript().isEmpty(); }));
}

TEST_F(TurnTest, CopyingAServerWatchersConversationNamesItInEnglish)
{
    model->conversation().copyTranscript(); // nothing to copy: the clipboard keeps what it had
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    model->conversation().copyTranscript();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("antes"));

    const Monitor watcher = model->session().monitors().first();
    model->conversation().focus(watcher);
    ASSERT_TRUE(spinUntil([&] { return !model->conversation().isLoadingConversation(); }));
    model->conversation().copyTranscript();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Conversation with “") + watcher.rule.name + QStringLiteral("”"));
    say(QStringLiteral("só à noite"));
    model->conversation().copyTranscript();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Conversation with “") + watcher.rule.name + QStringLiteral("”\n\nYou: só à noite\n\nTollbeck: Ajustado."));
}

TEST_F(TurnTest, InTheConversationOfAWatcherOfThisComputerTheOfferedWatcherReplacesIt)
{
    const FakeSiteVisits::Record record = siteVisits->add();
    model->conversation().talkAbout(record);
    interpreterAnswers(credentialReply(pageWatcher()));
    say(QStringLiteral("pedidos da loja"));
    model->conversation().useCredentialAlternative();
    EXPECT_TRUE(siteVisits->watched.isEmpty());
    ASSERT_EQ(siteVisits->updated.size(), 1);
    EXPECT_EQ(siteVisits->updated.first().first, record.id);
    EXPECT_FALSE(model->conversation().pendingCredential());
}
