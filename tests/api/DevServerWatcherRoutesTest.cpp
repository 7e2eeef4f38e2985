#include "ApiTestSupport.h"
#include "DevServer.h"
#include "RunTask.h"

#include <gtest/gtest.h>

namespace {

class DevServerRoutesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    MemoryDefaultsScope defaults;
    StubServer server;
    DevServer dev{&server};
    std::unique_ptr<ApiClient> client = clientOf(server);
};

} // namespace

// From a request in plain words to a watcher, its changes and its removal.
TEST_F(DevServerRoutesTest, AWatcherFromTheInterpreterToItsRemoval)
{
    const IntentReply reply = runTask(client->interpret(QStringLiteral("vendas da loja"), ModelTier::fast, {}, {}));
    const auto *listener = reply.as<IntentReply::Listener>();
    ASSERT_TRUE(listener);
    const auto created = runTask(client->createListener(
        listener->intent, std::nullopt, {{ConversationTurn::Speaker::person, QStringLiteral("vendas da loja"), QStringLiteral("e1")}}));
    EXPECT_EQ(created.name, QStringLiteral("Vendas"));
    EXPECT_TRUE(created.hookUrl);
    EXPECT_EQ(runTask(client->monitors()).size(), 3);
    EXPECT_EQ(runTask(client->conversation(created.id)).size(), 1);
    EXPECT_EQ(runTask(client->refineListener(created.id, QStringLiteral("mais alto"), QStringLiteral("e2"), ModelTier::fast, {})),
              QStringLiteral("Ajustado."));

    runTask(client->setListenerActive(created.id, false));
    runTask(client->updateAlertVolume(created.id, 0.25));
    runTask(client->setMonitorSound(created.id, SoundKey::bubble, {QStringLiteral("a1")}));
    const auto monitors = runTask(client->monitors());
    const auto it = std::find_if(monitors.begin(), monitors.end(), [&](const Monitor &m) { return m.rule.id == created.id; });
    ASSERT_NE(it, monitors.end());
    EXPECT_FALSE(it->rule.active);
    EXPECT_EQ(it->rule.delivery.volume, 0.25);
    EXPECT_EQ(it->rule.delivery.soundKey, SoundKey::bubble);

    runTask(client->submitXReplyCount(created.id, it->rule.updatedAt, 4));
    try {
        runTask(client->submitXReplyCount(created.id, QStringLiteral("old"), 4));
        ADD_FAILURE() << "a stale revision was accepted";
    } catch (const ApiError &error) {
        EXPECT_EQ(error.status(), 409);
    }

    runTask(client->deleteListener(created.id));
    EXPECT_EQ(runTask(client->monitors()).size(), 2);
    try {
        runTask(client->deleteListener(created.id));
        ADD_FAILURE() << "a removed rule was removed again";
    } catch (const ApiError &error) {
        EXPECT_EQ(error.status(), 404);
    }
}

TEST_F(DevServerRoutesTest, DeviceWatchersPreferencesKeysAndConnections)
{
    const auto saved = runTask(client->createDeviceWatcher(QStringLiteral("Pix"), Json{{"host", "banco.com"}, {"color", "#16A34A"}},
                                                           DeviceWatcherDelivery{}, true, {}));
    const auto updated = runTask(client->updateDeviceWatcher(saved.id, QStringLiteral("Pix 2"), Json::object(), {}, false));
    EXPECT_EQ(updated.id, saved.id);
    const auto monitors = runTask(client->monitors());
    EXPECT_EQ(monitors.last().rule.source.device->runner, QStringLiteral("mac"));
    EXPECT_EQ(monitors.last().rule.name, QStringLiteral("Pix 2"));

    runTask(client->setSurfacePreference({saved.id, SoundKey::cash, true, std::nullopt, std::nullopt}));
    const auto preferences = runTask(client->surfacePreferences());
    ASSERT_EQ(preferences.size(), 1);
    EXPECT_TRUE(preferences.first().muted);

    const auto secret = runTask(client->setSecret(QStringLiteral("ACME_KEY"), QStringLiteral("sk_live_0123456789"),
                                                  QStringLiteral("https://api.acme.com")));
    const auto secrets = runTask(client->secrets());
    ASSERT_EQ(secrets.size(), 1);
    EXPECT_EQ(secrets.first().id, secret.id);
    EXPECT_FALSE(secrets.first().hint.contains(QStringLiteral("sk_live")));
    runTask(client->deleteSecret(secret.id));
    EXPECT_TRUE(runTask(client->secrets()).isEmpty());

    runTask(client->connectServer(QStringLiteral("tools/a"), QStringLiteral("https://mcp.example.com"), std::nullopt, QStringLiteral("t")));
    EXPECT_TRUE(runTask(client->connections()).first().isActiveToolServer());
    runTask(client->disconnectServer(QStringLiteral("tools/a")));
    EXPECT_TRUE(runTask(client->connections()).isEmpty());

    const auto start = runTask(client->connectAccount(AccountAuthorizationProvider::tiktok));
    EXPECT_TRUE(AccountAuthorization::accepts(AccountAuthorizationProvider::tiktok, start.authorizationUrl));
    EXPECT_EQ(runTask(client->accountAuthorizationStatus(AccountAuthorizationProvider::tiktok, start.id)).status,
              QStringLiteral("pending"));
}
