// The watchers of this computer through the program's real protected store: the storage helper over the
// session's Secret Service.

#include "Keyring.h"
#include "support/RunTask.h"

#include "account/Keychain.h"
#include "account/StorageHelperInstaller.h"
#include "app/OwnSiteVisits.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

QCoro::Task<ProtectedKeychainStore::ReadResult> readProtected(QString key)
{
    co_return co_await Keychain::read(std::move(key));
}

QCoro::Task<bool> writeProtected(std::optional<QString> value, QString key)
{
    co_return co_await Keychain::set(std::move(value), std::move(key));
}

class SiteVisitKeyringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(StorageHelperInstaller::installFromBundle(), StorageHelperInstaller::Outcome::failed);
        UserDefaults::setStandard(std::make_shared<MemoryDefaults>());
        clear();
        forgetSnapshot();
    }
    void TearDown() override
    {
        clear();
        UserDefaults::setStandard(nullptr);
    }
    static void clear()
    {
        Keyring::clear(Keyring::helperService, Keyring::itemAccount);
        Keyring::clear(Keyring::appService, Keyring::itemAccount);
    }
    // The next read goes to the Secret Service again, as after a restart.
    static void forgetSnapshot()
    {
        std::lock_guard guard(Keychain::storage().lock);
        Keychain::storage().store.unblock();
    }
    std::unique_ptr<SiteVisitCenter> start(const QString &account)
    {
        auto service = OwnSiteVisits::make(readProtected, writeProtected, clock);
        service->selectAccount(account);
        runTask(service->loaded());
        return service;
    }

    ManualClock clock;
};

SiteVisitRequest visit(const char *jsonText)
{
    return json::decode<SiteVisitRequest>(Json::parse(jsonText));
}

} // namespace

TEST_F(SiteVisitKeyringTest, TheWatchersSurviveARestart)
{
    auto first = start(QStringLiteral("u1"));
    ASSERT_TRUE(first->storageReady());
    const std::optional<QUuid> a = first->watch(visit(R"({"color":"#16A34A","host":"a.com"})"), false);
    const std::optional<QUuid> b = first->watch(SiteVisitRequest::word(QStringLiteral("pix"), QStringLiteral("b.com")), false);
    ASSERT_TRUE(a && b);
    first->setActive(*b, false);
    runTask(first->settled());
    ASSERT_EQ(first->storageError(), std::nullopt);
    const QList<SiteVisitsService::Record> before = first->records();
    first.reset();

    forgetSnapshot();
    const auto item = Keyring::lookupWithSecretTool(Keyring::helperService, Keyring::itemAccount);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->contains("site-visits:u1"));

    auto second = start(QStringLiteral("u1"));
    EXPECT_EQ(second->storageError(), std::nullopt);
    EXPECT_EQ(second->records(), before);
    EXPECT_FALSE(second->records().at(1).active);

    // another account sees none of them
    second->selectAccount(QStringLiteral("u2"));
    runTask(second->loaded());
    EXPECT_TRUE(second->records().isEmpty());
}

TEST_F(SiteVisitKeyringTest, ACorruptDocumentIsKeptAsItIs)
{
    ASSERT_TRUE(runTask(Keychain::set(QStringLiteral("{\"records\":["), QStringLiteral("site-visits:u1"))));
    forgetSnapshot();
    auto service = start(QStringLiteral("u1"));
    EXPECT_TRUE(service->storageError());
    EXPECT_FALSE(service->watch(visit(R"({"color":"#16A34A","host":"a.com"})"), false));
    service->retryStorage();
    runTask(service->settled());
    EXPECT_TRUE(service->records().isEmpty());
    const auto saved = runTask(Keychain::read(QStringLiteral("site-visits:u1")));
    EXPECT_EQ(saved.text(), QStringLiteral("{\"records\":["));
}
