#include "api/DeviceWatcherRecords.h"
#include "api/IntegrationRecords.h"
#include "api/SurfacePreference.h"

#include <gtest/gtest.h>

TEST(SurfacePreference, DecodesStrictly)
{
    const auto list = json::decode<QList<SurfacePreference>>(Json::parse(R"([{"ruleId":"r1","muted":false},
        {"ruleId":"r2","muted":true,"soundKey":"wood_tick","audioAssetId":"a","audioAssetIds":["b","c"]}])"));
    ASSERT_EQ(list.size(), 2);
    EXPECT_FALSE(list.at(0).soundKey);
    EXPECT_FALSE(list.at(0).audioAssetIds);
    EXPECT_EQ(list.at(1).soundKey, SoundKey::woodTick);
    EXPECT_TRUE(json::decode<QList<SurfacePreference>>(Json::parse("[]")).isEmpty());
    EXPECT_THROW(json::decode<QList<SurfacePreference>>(Json::parse(R"([{"ruleId":"r1","muted":false},{"ruleId":"r2"}])")),
                 DecodeError);
    EXPECT_THROW(json::decode<SurfacePreference>(Json::parse(R"({"ruleId":"r1","muted":false,"soundKey":"gong"})")), DecodeError);
}

TEST(SurfacePreference, AssetListPrefersTheListThenTheSingleAsset)
{
    SurfacePreference preference{QStringLiteral("r"), {}, false, QStringLiteral("one"), {}};
    EXPECT_EQ(preference.assetList(), QStringList{QStringLiteral("one")});
    preference.audioAssetIds = QStringList{};
    EXPECT_EQ(preference.assetList(), QStringList{QStringLiteral("one")});
    preference.audioAssetIds = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(preference.assetList(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    preference = SurfacePreference{QStringLiteral("r"), {}, false, {}, {}};
    EXPECT_TRUE(preference.assetList().isEmpty());
}

TEST(DeviceWatcherRecords, DeliveryLeavesOutAbsentFields)
{
    EXPECT_EQ(toJson(DeviceWatcherDelivery{}).dump(), "{}");
    EXPECT_EQ(toJson(DeviceWatcherDelivery{QStringLiteral("cash"), {}, {}, {}}).dump(), R"({"soundKey":"cash"})");
    EXPECT_EQ(toJson(DeviceWatcherDelivery{{}, QStringLiteral("coins"), QStringList{QStringLiteral("#16A34A")}, 0.0}).dump(),
              R"({"soundCategory":"coins","colors":["#16A34A"],"volume":0.0})");
    EXPECT_THROW(json::decode<SavedDeviceWatcher>(Json::parse(R"({"id":"r1"})")), DecodeError);
    EXPECT_EQ(json::decode<SavedDeviceWatcher>(Json::parse(R"({"id":"r1","updatedAt":"s","x":1})")),
              (SavedDeviceWatcher{QStringLiteral("r1"), QStringLiteral("s")}));
}

TEST(IntegrationRecords, Decode)
{
    const auto secrets = json::decode<QList<UserSecret>>(
        Json::parse(R"([{"id":"s1","name":"ACME_KEY","hint":"…123","createdAt":"2026-03-01T14:05:09.5Z"}])"));
    ASSERT_EQ(secrets.size(), 1);
    EXPECT_FALSE(secrets.first().allowedOrigin);
    EXPECT_FALSE(secrets.first().lastUsedAt);
    EXPECT_THROW(json::decode<QList<UserSecret>>(Json::parse(R"([{"id":"s1","name":"A","hint":"h"}])")), DecodeError);
    EXPECT_THROW(json::decode<QList<UserSecret>>(Json::parse(R"([{"id":"s1","name":"A","hint":"h","createdAt":"2026-03-01"}])")),
                 DecodeError);

    const auto services = json::decode<QList<ConnectedService>>(Json::parse(R"([
        {"id":"1","provider":"mcp","externalId":"tools","scopes":[],"status":"active"},
        {"id":"2","provider":"mcp","externalId":"old","scopes":[],"status":"revoked"},
        {"id":"3","provider":"github","externalId":"me","scopes":["repo"],"status":"active"}])"));
    EXPECT_EQ(std::count_if(services.begin(), services.end(), [](const ConnectedService &s) { return s.isActiveToolServer(); }), 1);

    EXPECT_TRUE(json::decode<ConnectedServer>(Json::parse(R"({"name":"t","tools":[]})")).tools.isEmpty());
    EXPECT_THROW(json::decode<ConnectedServer>(Json::parse(R"({"name":"t"})")), DecodeError);

    const auto access = json::decode<YouTubeAccess>(Json::parse(R"({"available":false,"accounts":[]})"));
    EXPECT_FALSE(access.available);
    EXPECT_THROW(json::decode<YouTubeAccess>(Json::parse(R"({"available":true})")), DecodeError);

    EXPECT_THROW(json::decode<AuthorizationStart>(Json::parse(R"({"id":"x"})")), DecodeError);
    EXPECT_FALSE(json::decode<AuthorizationStatus>(Json::parse(R"({"status":"pending"})")).connectionId);
}
