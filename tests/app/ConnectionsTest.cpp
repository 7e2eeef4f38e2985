// Outside accounts, tool servers and saved keys on the model, against the development server.

#include "IntakeFixture.h"

#include "app/AccountController.h"
#include "app/AppConversationModel.h"
#include "app/SessionController.h"
#include "platform/Lang.h"
#include "platform/Workspace.h"
#include "ui/conversation/ConversationDock.h"

#include <QPushButton>

using namespace intake;

namespace {

QString expected(const char *portuguese, const char *english)
{
    return QString::fromUtf8(L::portuguese() ? portuguese : english);
}

class ConnectionsTest : public IntakeTest
{
protected:
    void SetUp() override
    {
        IntakeTest::SetUp();
        Workspace::setOpener([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
    }
    void TearDown() override
    {
        IntakeTest::TearDown();
        Workspace::setOpener(nullptr);
    }

    void youtubeAvailable()
    {
        server.route("GET", QStringLiteral("/v1/integrations/youtube"),
                     StubReply::json(Json{{"available", true}, {"accounts", Json::array()}}));
    }
    // The attempts answer these states in turn; the last one stays.
    void attemptsAnswer(QList<Json> states)
    {
        server.route("GET", QStringLiteral("/v1/integrations/*/attempts/*"), [this, states](const StubRequest &) {
            const Json state = states.at(qMin(polls, int(states.size()) - 1));
            ++polls;
            return StubReply::json(state);
        });
    }
    // Advances the clock poll by poll until the authorization ends.
    bool untilAuthorized(int limit = 400)
    {
        return spinUntil([&] {
            if (manualClock.sleepers() > 0)
                manualClock.advance(2);
            return !model->account().isAuthorizing();
        }, 5000 + limit * 50);
    }

    QList<QUrl> opened;
    int polls = 0;
};

const QString connection = QStringLiteral("7d3c2f4e-9a1b-4c5d-8e6f-0a1b2c3d4e5f");

TEST_F(ConnectionsTest, ConnectingYouTubeFromThePaneEndsAsTheAttemptSays)
{
    struct Case
    {
        const char *name;
        QList<Json> states;
        const char *portuguese;
        const char *english;
    };
    const QList<Case> cases{
        {"connected", {Json{{"status", "pending"}}, Json{{"status", "connected"}, {"connectionId", connection.toStdString()}}},
         "YouTube conectado. Faça seu pedido na aba Monitores.", "YouTube connected. Make your request in Watchers."},
        {"denied", {Json{{"status", "denied"}}},
         "Autorização cancelada. Toque em Conectar se quiser tentar de novo.", "Authorization canceled. Click Connect to try again."},
        {"connected without a connection", {Json{{"status", "connected"}}},
         "Não consegui concluir a conexão. Toque em Conectar para tentar novamente.", "Could not finish connecting. Click Connect to try again."},
        {"never finished", {Json{{"status", "pending"}}},
         "A autorização expirou. Tente conectar novamente.", "Authorization expired. Please connect again."},
    };
    make();
    youtubeAvailable();
    startListening();
    // Not loaded yet: nothing starts.
    model->account().authorizeAccount(std::nullopt, true);
    EXPECT_FALSE(model->account().isAuthorizing());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        polls = 0;
        opened.clear();
        attemptsAnswer(c.states);
        runCoro(model->account().refreshServers());
        ASSERT_TRUE(model->account().youtubeAccess() && model->account().youtubeAccess()->available);
        server.clearRequests();

        model->account().authorizeAccount(std::nullopt, true);
        EXPECT_TRUE(model->account().isAuthorizing());
        model->account().authorizeAccount(std::nullopt, true); // one at a time
        ASSERT_TRUE(spinUntil([&] { return opened.size() == 1; }));
        EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")));
        EXPECT_EQ(model->account().authorizationStatus(), expected("Autorize no navegador. Vou continuar aqui quando terminar.",
                                                         "Authorize in your browser. I will continue here when you finish."));
        ASSERT_TRUE(untilAuthorized());
        EXPECT_EQ(model->account().authorizationStatus(), expected(c.portuguese, c.english));
        EXPECT_EQ(server.requestsTo("POST", "/v1/integrations/youtube/connect").size(), 1);
        if (QByteArray(c.name) == "never finished") {
            EXPECT_EQ(polls, 300);
        }
        // Only a connection reloads the connections.
        EXPECT_EQ(!server.requestsTo("GET", "/v1/connections").isEmpty(), QByteArray(c.name) == "connected");
        EXPECT_FALSE(model->account().pendingAuthorization());
    }
}

TEST_F(ConnectionsTest, AnAuthorizationPageThatIsNotTheProvidersOwnIsNeverOpened)
{
    make();
    youtubeAvailable();
    startListening();
    runCoro(model->account().refreshServers());
    for (const char *address : {"http://accounts.google.com/o/oauth2/v2/auth", "https://evil.example/o/oauth2/v2/auth",
                                "https://accounts.google.com:8443/o/oauth2/v2/auth",
                                "https://user@accounts.google.com/o/oauth2/v2/auth",
                                "https://accounts.google.com/o/oauth2/v2/auth#x"}) {
        SCOPED_TRACE(address);
        server.route("POST", QStringLiteral("/v1/integrations/*/connect"),
                     StubReply::json(Json{{"id", newAlertId().toStdString()}, {"authorizationUrl", address}}));
        model->account().authorizeAccount(std::nullopt, true);
        ASSERT_TRUE(spinUntil([&] { return !model->account().isAuthorizing(); }));
        EXPECT_EQ(model->account().authorizationStatus(), QStringLiteral("Não consegui abrir a autorização. Tente novamente."));
        EXPECT_TRUE(opened.isEmpty());
    }
}

TEST_F(ConnectionsTest, TheOfferedWatcherIsCreatedOnceWithTheNewConnection)
{
    make();
    startListening();
    server.route("POST", QStringLiteral("/v1/chat/intent"),
                 StubReply::json(Json{{"kind", "clarification"},
                                      {"message", "Conecte sua conta."},
                                      {"authorization",
                                       {{"provider", "stripe"},
                                        {"available", true},
                                        {"intent", {{"source", {{"type", "stripe"}, {"provider", "stripe"}}}, {"trigger", {{"mode", "every_event"}}}}},
                                        {"connections", Json::array()}}}}));
    model->conversation().ask(QStringLiteral("avise pagamentos do stripe"));
    ASSERT_TRUE(spinUntil([&] { return model->account().pendingAuthorization().has_value(); }));
    attemptsAnswer({Json{{"status", "connected"}, {"connectionId", connection.toStdString()}}});

    model->account().authorizeAccount(std::nullopt, false);
    ASSERT_TRUE(untilAuthorized());
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://connect.stripe.com/oauth/authorize"))});
    const QList<StubRequest> created = server.requestsTo("POST", "/v1/rules/from-intent");
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created.first().json()["intent"]["source"]["connectionId"], connection.toStdString());
    EXPECT_FALSE(model->account().pendingAuthorization());
    EXPECT_FALSE(model->account().authorizationStatus());
    // The closing line of the conversation kept with the new watcher.
    EXPECT_EQ(QString::fromStdString(created.first().json()["conversation"].back().value("text", std::string())),
              expected("Vou avisar sobre novos pagamentos confirmados conforme seu pedido. Não precisa manter o Stripe aberto.",
                       "I will alert for new confirmed payments as requested. You do not need to keep Stripe open."));

    // The offer is gone: a second press does nothing.
    model->account().authorizeAccount(std::nullopt, false);
    EXPECT_FALSE(model->account().isAuthorizing());
    spin(50);
    EXPECT_EQ(server.requestsTo("POST", "/v1/rules/from-intent").size(), 1);
}

// The offer's buttons in the conversation dock, on the model as the window builds it.
TEST_F(ConnectionsTest, TheDocksOfferUsesAConnectedAccountOrConnectsANewOne)
{
    make();
    startListening();
    const QString stored = QStringLiteral("0b9e4a2c-1d3f-4e5a-9b6c-7d8e9f0a1b2c");
    server.route("POST", QStringLiteral("/v1/chat/intent"),
                 StubReply::json(Json{{"kind", "clarification"},
                                      {"message", "Qual conta?"},
                                      {"authorization",
                                       {{"provider", "mercadolivre"},
                                        {"available", true},
                                        {"intent", {{"source", {{"type", "mercadolivre_paid_orders"}, {"provider", "mercadolivre"}}},
                                                    {"trigger", {{"mode", "every_event"}}}}},
                                        {"connections", Json::array({Json{{"id", stored.toStdString()}, {"label", "Loja"}}})}}}}));
    AppConversationModel conversation(*model);
    ConversationDock dock(&conversation);
    dock.show();
    const auto button = [&](const QString &text) -> QPushButton * {
        for (QPushButton *candidate : dock.findChildren<QPushButton *>())
            if (candidate->text() == text && candidate->isVisibleTo(&dock))
                return candidate;
        return nullptr;
    };

    // "Use" an account already connected: the offered watcher is made for it, with no browser.
    model->conversation().ask(QStringLiteral("avise vendas pagas"));
    ASSERT_TRUE(spinUntil([&] { return button(expected("Usar Loja", "Use Loja")) != nullptr; }));
    button(expected("Usar Loja", "Use Loja"))->click();
    ASSERT_TRUE(spinUntil([&] { return !model->account().pendingAuthorization(); }));
    QList<StubRequest> created = server.requestsTo("POST", "/v1/rules/from-intent");
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created.first().json()["intent"]["source"]["connectionId"], stored.toStdString());
    EXPECT_TRUE(opened.isEmpty());

    // "Connect" a new one: the provider's page opens, and the attempt's connection makes the watcher.
    server.clearRequests();
    model->conversation().ask(QStringLiteral("avise vendas pagas de outra conta"));
    ASSERT_TRUE(spinUntil([&] { return button(expected("Conectar Mercado Livre", "Connect Mercado Livre")) != nullptr; }));
    attemptsAnswer({Json{{"status", "connected"}, {"connectionId", connection.toStdString()}}});
    button(expected("Conectar Mercado Livre", "Connect Mercado Livre"))->click();
    EXPECT_TRUE(model->account().isAuthorizing());
    ASSERT_TRUE(untilAuthorized());
    EXPECT_EQ(opened.size(), 1);
    created = server.requestsTo("POST", "/v1/rules/from-intent");
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created.first().json()["intent"]["source"]["connectionId"], connection.toStdString());
    EXPECT_FALSE(model->account().pendingAuthorization());
}

TEST_F(ConnectionsTest, AnAuthorizationOvertakenByTheConversationEndsSilentlyAndLetsGoOfTheFlag)
{
    make();
    youtubeAvailable();
    startListening();
    runCoro(model->account().refreshServers());
    attemptsAnswer({Json{{"status", "pending"}}});
    model->account().authorizeAccount(std::nullopt, true);
    ASSERT_TRUE(spinUntil([&] { return manualClock.sleepers() > 0 && model->account().authorizationStatus().has_value(); }));
    const std::optional<QString> waiting = model->account().authorizationStatus();

    // Closing the conversation moves the conversation on without cancelling the authorization.
    ASSERT_TRUE(model->conversation().closeCurrentConversation());
    ASSERT_TRUE(untilAuthorized());
    EXPECT_EQ(model->account().authorizationStatus(), waiting); // no failure shown
    EXPECT_EQ(polls, 0);

    // And a new connection can start.
    model->account().authorizeAccount(std::nullopt, true);
    EXPECT_TRUE(model->account().isAuthorizing());
    model->account().cancelAccountAuthorization();
    EXPECT_FALSE(model->account().isAuthorizing());
    EXPECT_FALSE(model->account().authorizationStatus());
}

TEST_F(ConnectionsTest, DisconnectingYouTubeReloadsTheConnectionsOrShowsWhyNot)
{
    struct Case
    {
        const char *name;
        QString id;
        StubReply answer;
        bool sent;
        bool reloads;
        std::optional<QString> status;
    };
    const QList<Case> cases{
        {"removed", connection, StubReply::text(204), true, true, std::nullopt},
        {"refused", connection, StubReply::json(Json{{"message", "Conexão em uso."}}, 409), true, false, QStringLiteral("Conexão em uso.")},
        {"not an account identifier", QStringLiteral("../me"), StubReply::text(204), false, true, std::nullopt},
    };
    make();
    startListening();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->account().cancelAccountAuthorization();
        server.route("DELETE", QStringLiteral("/v1/integrations/youtube/connections/*"), c.answer);
        server.clearRequests();
        model->account().disconnectYouTube(c.id);
        if (c.reloads) {
            ASSERT_TRUE(spinUntil([&] { return !server.requestsTo("GET", "/v1/connections").isEmpty(); }));
        } else {
            ASSERT_TRUE(spinUntil([&] { return model->account().authorizationStatus().has_value(); }));
        }
        spin(50);
        int removals = 0;
        for (const StubRequest &request : server.requests())
            removals += request.method == "DELETE";
        EXPECT_EQ(removals, c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_EQ(server.requestsTo("DELETE", ("/v1/integrations/youtube/connections/" + c.id).toUtf8()).size(), 1);
        }
        EXPECT_EQ(server.requestsTo("GET", "/v1/connections").isEmpty(), !c.reloads);
        EXPECT_EQ(model->account().authorizationStatus(), c.status);
    }
}

TEST_F(ConnectionsTest, ToolServersConnectListAndDisconnect)
{
    make();
    startListening();
    server.route("GET", QStringLiteral("/v1/connections"),
                 StubReply::json(Json::array({Json{{"id", "1"}, {"provider", "mcp"}, {"externalId", "docs/v2"}, {"scopes", {"read"}}, {"status", "active"}},
                                              Json{{"id", "2"}, {"provider", "mcp"}, {"externalId", "old"}, {"scopes", Json::array()}, {"status", "revoked"}},
                                              Json{{"id", "3"}, {"provider", "github"}, {"externalId", "me"}, {"scopes", Json::array()}, {"status", "active"}}})));
    runCoro(model->account().refreshServers());
    ASSERT_EQ(model->account().servers().size(), 1);
    EXPECT_EQ(model->account().servers().first().externalId, QStringLiteral("docs/v2"));

    // Six tools: the count and the first four names; the empty header and key stay out of the body.
    server.route("POST", QStringLiteral("/v1/connections/mcp"),
                 StubReply::json(Json{{"name", "docs"}, {"tools", Json::array({{{"name", "a"}}, {{"name", "b"}}, {{"name", "c"}},
                                                                                {{"name", "d"}}, {{"name", "e"}}, {{"name", "f"}}})}}));
    model->account().connectServer(QStringLiteral("docs"), QStringLiteral("https://docs.example/mcp"), QString(), QString());
    ASSERT_TRUE(spinUntil([&] { return model->account().serverStatus().has_value(); }));
    EXPECT_EQ(model->account().serverStatus(), expected("Conectado · 6 ferramentas: a, b, c, d", "Connected · 6 tools: a, b, c, d"));
    EXPECT_EQ(server.requestsTo("POST", "/v1/connections/mcp").first().json(),
              (Json{{"name", "docs"}, {"url", "https://docs.example/mcp"}}));

    // One tool keeps the plural; a header and key are sent.
    server.route("POST", QStringLiteral("/v1/connections/mcp"), StubReply::json(Json{{"name", "x"}, {"tools", Json::array({{{"name", "only"}}})}}));
    model->account().connectServer(QStringLiteral("x"), QStringLiteral("https://x.example"), QStringLiteral("X-Key"), QStringLiteral(" k "));
    EXPECT_FALSE(model->account().serverStatus());
    ASSERT_TRUE(spinUntil([&] { return model->account().serverStatus().has_value(); }));
    EXPECT_EQ(model->account().serverStatus(), expected("Conectado · 1 ferramentas: only", "Connected · 1 tools: only"));
    EXPECT_EQ(server.requestsTo("POST", "/v1/connections/mcp").last().json(),
              (Json{{"name", "x"}, {"url", "https://x.example"}, {"header", "X-Key"}, {"token", " k "}}));

    // A second connect while the first waits: only the second's outcome is shown.
    server.route("POST", QStringLiteral("/v1/connections/mcp"), [](const StubRequest &request) {
        StubReply reply = StubReply::json(Json{{"name", "n"}, {"tools", Json::array()}});
        return request.json()["name"] == "slow" ? reply.held() : StubReply::json(Json{{"message", "Refused."}}, 400);
    });
    model->account().connectServer(QStringLiteral("slow"), QStringLiteral("https://slow.example"), QString(), QString());
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    model->account().connectServer(QStringLiteral("fast"), QStringLiteral("https://fast.example"), QString(), QString());
    ASSERT_TRUE(spinUntil([&] { return model->account().serverStatus().has_value(); }));
    const std::optional<QString> refused = model->account().serverStatus();
    EXPECT_TRUE(refused->contains(QStringLiteral("Refused."))) << refused->toStdString();
    server.releaseHeld();
    spin(100);
    EXPECT_EQ(model->account().serverStatus(), refused);

    // Disconnecting names the server as one path segment, then reloads.
    server.clearRequests();
    model->account().disconnectServer(model->account().servers().first());
    ASSERT_TRUE(spinUntil([&] { return server.requestsTo("GET", "/v1/integrations/youtube").size() == 1; }));
    EXPECT_EQ(server.requestsTo("DELETE", "/v1/connections/mcp/docs%2Fv2").size(), 1);
}

TEST_F(ConnectionsTest, SavedKeysKeepTheirValueOnThisComputerOnly)
{
    make();
    startListening();
    model->account().saveSecret(QStringLiteral("GITHUB_TOKEN"), QStringLiteral(" ghp_value "), QStringLiteral("https://api.github.com"));
    ASSERT_TRUE(spinUntil([&] { return model->account().secrets().size() == 1 && model->account().revealSecret(model->account().secrets().first()); }));
    const UserSecret saved = model->account().secrets().first();
    EXPECT_EQ(server.requestsTo("PUT", "/v1/secrets").first().json(),
              (Json{{"name", "GITHUB_TOKEN"}, {"value", " ghp_value "}, {"allowedOrigin", "https://api.github.com"}}));
    EXPECT_EQ(vault->values.value(QStringLiteral("secret:") + saved.id), QStringLiteral(" ghp_value "));
    EXPECT_EQ(model->account().revealSecret(saved), QStringLiteral(" ghp_value "));

    // Showing reads memory: protected storage is read once per reload, not per showing.
    vault->unavailable = true;
    EXPECT_EQ(model->account().revealSecret(saved), QStringLiteral(" ghp_value "));
    vault->unavailable = false;

    // A key saved on another computer is listed without a value.
    vault->values.remove(QStringLiteral("secret:") + saved.id);
    runCoro(model->account().refreshSecrets());
    EXPECT_EQ(model->account().revealSecret(saved), std::nullopt);
    EXPECT_FALSE(model->session().protectedStorageError());

    // A refusal goes to the conversation.
    const qsizetype lines = model->conversation().transcript().size();
    server.route("PUT", QStringLiteral("/v1/secrets"), StubReply::json(Json{{"message", "Destino recusado."}}, 422));
    model->account().saveSecret(QStringLiteral("BAD"), QStringLiteral("v"), QStringLiteral("https://x.example"));
    ASSERT_TRUE(spinUntil([&] { return model->conversation().transcript().size() == lines + 1; }));
    EXPECT_TRUE(model->conversation().transcript().last().text.contains(QStringLiteral("Destino recusado.")));

    // Deleting removes the local copy first, then the key.
    vault->values.insert(QStringLiteral("secret:") + saved.id, QStringLiteral("again"));
    model->account().deleteSecret(saved);
    ASSERT_TRUE(spinUntil([&] { return model->account().secrets().isEmpty(); }));
    EXPECT_FALSE(vault->values.contains(QStringLiteral("secret:") + saved.id));
    EXPECT_EQ(server.requestsTo("DELETE", ("/v1/secrets/" + saved.id).toUtf8()).size(), 1);
}

TEST_F(ConnectionsTest, AKeySavedWhileProtectedStorageIsLockedIsListedWithoutAValue)
{
    make();
    startListening();
    vault->unavailable = true;
    model->account().saveSecret(QStringLiteral("API_KEY"), QStringLiteral("v"), QStringLiteral("https://api.example"));
    ASSERT_TRUE(spinUntil([&] { return model->session().protectedStorageError().has_value(); }));
    ASSERT_EQ(model->account().secrets().size(), 1);
    EXPECT_EQ(model->account().revealSecret(model->account().secrets().first()), std::nullopt);

    // Deleting while locked deletes nothing anywhere.
    server.clearRequests();
    model->account().deleteSecret(model->account().secrets().first());
    spin(100);
    EXPECT_TRUE(server.requestsTo("DELETE", ("/v1/secrets/" + model->account().secrets().first().id).toUtf8()).isEmpty());
    EXPECT_EQ(model->account().secrets().size(), 1);
}

} // namespace
