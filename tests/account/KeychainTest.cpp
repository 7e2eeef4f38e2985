// The process-wide protected store over the real helper and the session's Secret Service.

#include "Keyring.h"

#include "support/Coro.h"
#include "account/Keychain.h"
#include "account/StorageHelperInstaller.h"
#include "platform/UserDefaults.h"

#include <QThread>
#include <gtest/gtest.h>

namespace {

using ReadResult = ProtectedKeychainStore::ReadResult;

class KeychainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(StorageHelperInstaller::installFromBundle(), StorageHelperInstaller::Outcome::failed);
        defaults = std::make_shared<MemoryDefaults>();
        UserDefaults::setStandard(defaults);
        clearItems();
        std::lock_guard guard(Keychain::storage().lock);
        Keychain::storage().store.unblock();
        Keychain::storage().interaction.mayPrompt = false;
    }
    void TearDown() override
    {
        clearItems();
        UserDefaults::setStandard(nullptr);
    }
    static void clearItems()
    {
        Keyring::clear(Keyring::helperService, Keyring::itemAccount);
        Keyring::clear(Keyring::appService, Keyring::itemAccount);
        Keyring::clear(Keyring::appService, QStringLiteral("refreshToken"));
    }

    static ReadResult read(const QString &key)
    {
        std::lock_guard guard(Keychain::storage().lock);
        return Keychain::storage().store.read(key);
    }
    static bool set(const std::optional<QString> &value, const QString &key)
    {
        std::lock_guard guard(Keychain::storage().lock);
        return Keychain::storage().store.set(value, key);
    }
    bool migrated() const { return defaults->boolean(QStringLiteral("hkw.protectedStorageHelperMigrated")).value_or(false); }
    static std::optional<QByteArray> protectedItem()
    {
        return Keyring::lookupWithSecretTool(Keyring::helperService, Keyring::itemAccount);
    }

    std::shared_ptr<MemoryDefaults> defaults;
};

} // namespace

TEST_F(KeychainTest, aFirstLaunchStartsEmptyAndTheFirstChangeCreatesTheItem)
{
    EXPECT_EQ(read(QStringLiteral("refreshToken")), ReadResult::missing());
    EXPECT_FALSE(migrated());
    EXPECT_FALSE(protectedItem());

    EXPECT_TRUE(set(QStringLiteral("r1"), QStringLiteral("refreshToken")));
    EXPECT_TRUE(migrated());
    EXPECT_EQ(protectedItem(), QByteArray(R"({"version":1,"values":{"refreshToken":"r1"},"migrated":["refreshToken"]})"));
}

TEST_F(KeychainTest, anOlderSnapshotIsCarriedOverOnce)
{
    ASSERT_TRUE(Keyring::store(Keyring::appService, Keyring::itemAccount,
                               R"({"version":1,"values":{"draft:a":"d"},"migrated":["draft:a"]})"));
    EXPECT_EQ(read(QStringLiteral("draft:a")), ReadResult::value(QStringLiteral("d")));
    EXPECT_TRUE(migrated());
    EXPECT_EQ(protectedItem(), QByteArray(R"({"version":1,"values":{"draft:a":"d"},"migrated":["draft:a"]})"));
    EXPECT_TRUE(Keyring::lookupWithSecretTool(Keyring::appService, Keyring::itemAccount)) << "the old item stays";
}

TEST_F(KeychainTest, anOlderPerKeyItemIsCopiedIntoTheSnapshot)
{
    ASSERT_TRUE(Keyring::store(Keyring::appService, QStringLiteral("refreshToken"), "old-token"));
    EXPECT_EQ(read(QStringLiteral("refreshToken")), ReadResult::value(QStringLiteral("old-token")));
    EXPECT_EQ(protectedItem(), QByteArray(R"({"version":1,"values":{"refreshToken":"old-token"},"migrated":["refreshToken"]})"));
    EXPECT_TRUE(Keyring::lookupWithSecretTool(Keyring::appService, QStringLiteral("refreshToken")));
}

TEST_F(KeychainTest, aLostItemIsNeverReplacedByAnEmptyOne)
{
    ASSERT_TRUE(set(QStringLiteral("r1"), QStringLiteral("refreshToken")));
    Keyring::clear(Keyring::helperService, Keyring::itemAccount);
    Keychain::retryDeniedAccess(); // forget the loaded snapshot
    {
        std::lock_guard guard(Keychain::storage().lock);
        Keychain::storage().interaction.mayPrompt = false;
    }
    EXPECT_EQ(read(QStringLiteral("refreshToken")), ReadResult::unavailable());
    EXPECT_FALSE(set(QStringLiteral("r2"), QStringLiteral("refreshToken")));
    EXPECT_FALSE(protectedItem());
}

TEST_F(KeychainTest, aSnapshotThatDoesNotDecodeIsNeverOverwritten)
{
    const QByteArray stored = R"({"version":2,"values":{},"migrated":[]})";
    ASSERT_TRUE(Keyring::store(Keyring::helperService, Keyring::itemAccount, stored));
    EXPECT_EQ(read(QStringLiteral("refreshToken")), ReadResult::unreadable());
    EXPECT_FALSE(set(QStringLiteral("r1"), QStringLiteral("refreshToken")));
    EXPECT_EQ(protectedItem(), stored);
}

TEST_F(KeychainTest, aLockedCollectionMakesTheStoreUnavailableWithoutAsking)
{
    ASSERT_TRUE(Keyring::lockDefault());
    const ReadResult result = read(QStringLiteral("refreshToken"));
    ASSERT_TRUE(Keyring::unlockDefault());
    EXPECT_EQ(result, ReadResult::unavailable());
    EXPECT_FALSE(migrated());
}

TEST_F(KeychainTest, theMainThreadAwaitsTheStoreOnItsWorker)
{
    EXPECT_TRUE(runCoro(Keychain::set(QStringLiteral("v"), QStringLiteral("draft:a"))));
    EXPECT_EQ(runCoro(Keychain::read(QStringLiteral("draft:a"))), ReadResult::value(QStringLiteral("v")));
    EXPECT_EQ(protectedItem(), QByteArray(R"({"version":1,"values":{"draft:a":"v"},"migrated":["draft:a"]})"));
}
