#pragma once

// A connected app model against the development server for the conversation's tests: protected storage
// in memory, the development user "dev-user", and the manual clock.

#include "alerts/SoundPlayer.h"
#include "app/AppModel.h"
#include "app/ConversationController.h"
#include "app/SessionController.h"
#include "app/SessionSource.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include "ApiTestSupport.h"
#include "ConversationFakes.h"
#include "Coro.h"
#include "DevServer.h"
#include "Language.h"
#include "MemoryVault.h"
#include "StubServer.h"

#include <gtest/gtest.h>

namespace conversation {

struct FakeSession final : SessionSource
{
    QCoro::Task<Restore> restore() override { co_return Restore::restored; }
    QCoro::Task<QString> accessToken() override { co_return QStringLiteral("tok"); }
    std::optional<QString> email() const override { return std::nullopt; }
};

inline const QString draftKey = QStringLiteral("draft:dev-user");

class ConversationTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    void make(std::function<void(AppModel::Dependencies &)> customise = {})
    {
        AppModel::Dependencies deps;
        deps.clock = &clock;
        AppConfig config;
        config.apiBaseURL = server.url();
        deps.config = config;
        deps.makeSession = [](const AppConfig &) -> std::unique_ptr<SessionSource> { return std::make_unique<FakeSession>(); };
        deps.readSaved = [v = vault](QString key) { return readVault(v, std::move(key)); };
        deps.writeSaved = [v = vault](std::optional<QString> value, QString key) { return writeVault(v, std::move(value), std::move(key)); };
        deps.installStorageHelper = [] {};
        deps.overlaySounds = std::make_unique<SoundPlayer>(QStringLiteral("/nonexistent"), QStringLiteral("/nonexistent"));
        if (customise)
            customise(deps);
        model = std::make_unique<AppModel>(std::move(deps));
    }

    // Builds the model when needed, starts it and waits until it listens with its draft restored.
    void connect()
    {
        if (!model)
            make();
        model->start();
        ASSERT_TRUE(spinUntil([&] { return model->session().connection() == SessionController::Connection::listening() && model->conversation().draftStorageReady(); }))
            << model->session().connection().text.toStdString();
    }

    // The stored draft as a list of (speaker, text) pairs; waits until the storage worker wrote `text`.
    Json storedDraft() const { return json::parse(vault->values.value(draftKey).toUtf8()); }

    // Waits until the stored draft's last line has this text.
    bool draftEndsWith(const QString &text)
    {
        return spinUntil([&] {
            if (!vault->values.contains(draftKey))
                return false;
            const Json draft = storedDraft();
            return !draft.empty() && QString::fromStdString(draft.back()["text"].get<std::string>()) == text;
        });
    }

    MemoryDefaultsScope defaults;
    StubServer server;
    DevServer dev{&server};
    ManualClock clock;
    std::shared_ptr<Vault> vault = std::make_shared<Vault>();
    std::unique_ptr<AppModel> model;
};

inline Json siteVisitReply(Json request, const char *summary = "Vou avisar.")
{
    Json reply{{"kind", "connection_offer"}, {"message", summary}};
    request["kind"] = "browser_site_visit";
    request["color"] = request.value("color", std::string("#FF0000"));
    reply["connection"] = request;
    return reply;
}

inline Json pageRule(const char *word)
{
    return Json{{"anyOf", Json::array({Json{{"allOf", Json::array({Json{{"field", "text"}, {"op", "contains"}, {"value", word}}})}}})}};
}

inline Json phoneDefinition()
{
    return Json{{"label", "Pix no celular"}, {"color", "#00FF00"}, {"app", "com.bank"}};
}

inline Json phoneOffer()
{
    Json offer{{"kind", "phone_notification"}};
    offer.update(phoneDefinition());
    return offer;
}

// The same, connected, with stand-ins for this computer's watchers and helpers to talk to it.
class TurnTest : public ConversationTest
{
protected:
    void SetUp() override
    {
        ConversationTest::SetUp();
        makeWithStandIns();
        // Unless a test says otherwise, every message is a server watcher of events named after it,
        // with no webhook address.
        server.route("POST", QStringLiteral("/v1/chat/intent"), [](const StubRequest &request) {
            const std::string message = request.json().value("message", std::string());
            return StubReply::json(Json{{"kind", "confirmation"},
                                        {"message", "Pronto: vou avisar."},
                                        {"intent", {{"name", message.substr(0, 80)},
                                                    {"source", {{"provider", "stripe"}}},
                                                    {"trigger", {{"mode", "every_event"}}},
                                                    {"delivery", {{"soundKey", "soft_chime"}, {"urgency", "normal"}}}}}});
        });
        connect();
    }

    // A model with the stand-ins below, not yet started.
    void makeWithStandIns()
    {
        make([this](AppModel::Dependencies &deps) {
            auto visits = std::make_unique<FakeSiteVisits>();
            siteVisits = visits.get();
            deps.siteVisits = std::move(visits);
            auto chats = std::make_unique<FakePrivateChats>();
            privateChats = chats.get();
            deps.privateChats = std::move(chats);
            auto pages = std::make_unique<FakeKeptPages>();
            keptPages = pages.get();
            deps.keptPages = std::move(pages);
        });
    }

    // The interpreter answers every message with this reply.
    void interpreterAnswers(Json reply) { server.route("POST", QStringLiteral("/v1/chat/intent"), StubReply::json(std::move(reply))); }

    // Sends a message and waits for the turn to end.
    void say(const QString &text)
    {
        model->conversation().ask(text);
        ASSERT_TRUE(spinUntil([&] { return !model->conversation().isInterpreting(); }));
    }

    QStringList texts() const
    {
        QStringList out;
        for (const ChatTurn &line : model->conversation().transcript())
            out.append(line.text);
        return out;
    }

    const ChatTurn &lastLine() const { return model->conversation().transcript().last(); }
    QList<StubRequest> sent(const char *method, const char *path) const { return server.requestsTo(method, path); }

    FakeSiteVisits *siteVisits = nullptr;
    FakePrivateChats *privateChats = nullptr;
    FakeKeptPages *keptPages = nullptr;
};

} // namespace conversation
