#include "account/KeychainInteractionGate.h"
#include "account/ProtectedKeychainStore.h"
#include "account/ProtectedStorageError.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

using ReadResult = ProtectedKeychainStore::ReadResult;

// The item functions of the store over a map of items, counting the calls.
struct FakeItems
{
    std::map<QString, ReadResult> items;
    bool writesFail = false;
    QStringList reads;
    QStringList writes; // the texts written
    double now = 1000.0;

    ProtectedKeychainStore store()
    {
        return ProtectedKeychainStore(
            [this](const QString &account) {
                reads.append(account);
                const auto it = items.find(account);
                return it == items.end() ? ReadResult::missing() : it->second;
            },
            [this](const QString &account, const QString &text) {
                if (writesFail)
                    return false;
                writes.append(text);
                items.insert_or_assign(account, ReadResult::value(text));
                return true;
            },
            [this] { return now; });
    }
};

const QString item = QStringLiteral("protected-state-v1");

} // namespace

TEST(ProtectedKeychainStoreTest, aFirstLaunchStartsEmptyAndTheFirstChangeWritesTheItem)
{
    FakeItems fake;
    ProtectedKeychainStore store = fake.store();
    EXPECT_EQ(store.read(QStringLiteral("refreshToken")), ReadResult::missing());
    EXPECT_TRUE(fake.writes.isEmpty()) << "nothing is written for a read";
    EXPECT_EQ(fake.reads, (QStringList{item, QStringLiteral("refreshToken")}));

    EXPECT_TRUE(store.set(QStringLiteral("r1"), QStringLiteral("refreshToken")));
    EXPECT_EQ(fake.writes, (QStringList{QStringLiteral(R"({"version":1,"values":{"refreshToken":"r1"},"migrated":["refreshToken"]})")}));
    EXPECT_EQ(store.read(QStringLiteral("refreshToken")), ReadResult::value(QStringLiteral("r1")));
    EXPECT_EQ(fake.reads.size(), 2) << "later reads come from memory";
}

TEST(ProtectedKeychainStoreTest, anUnchangedValueCostsNothing)
{
    FakeItems fake;
    fake.items.insert_or_assign(item, ReadResult::value(QStringLiteral(R"({"version":1,"values":{"a":"1"},"migrated":["a","b"]})")));
    ProtectedKeychainStore store = fake.store();
    EXPECT_TRUE(store.set(QStringLiteral("1"), QStringLiteral("a")));
    EXPECT_TRUE(store.set(std::nullopt, QStringLiteral("b")));
    EXPECT_TRUE(fake.writes.isEmpty());
    EXPECT_TRUE(store.set(std::nullopt, QStringLiteral("a")));
    EXPECT_EQ(fake.writes.last(), QStringLiteral(R"({"version":1,"values":{},"migrated":["a","b"]})"));
}

TEST(ProtectedKeychainStoreTest, anOlderPerKeyItemIsCarriedOverOnce)
{
    FakeItems fake;
    fake.items.insert_or_assign(QStringLiteral("secret:k"), ReadResult::value(QStringLiteral("s3")));
    ProtectedKeychainStore store = fake.store();
    EXPECT_EQ(store.read(QStringLiteral("secret:k")), ReadResult::value(QStringLiteral("s3")));
    ASSERT_EQ(fake.writes.size(), 1);
    EXPECT_EQ(fake.writes[0], QStringLiteral(R"({"version":1,"values":{"secret:k":"s3"},"migrated":["secret:k"]})"));
    EXPECT_EQ(store.read(QStringLiteral("secret:k")), ReadResult::value(QStringLiteral("s3")));
    EXPECT_EQ(fake.reads.count(QStringLiteral("secret:k")), 1);

    // Setting a key that was never looked at does not read its old item.
    EXPECT_TRUE(store.set(QStringLiteral("v"), QStringLiteral("draft:a")));
    EXPECT_FALSE(fake.reads.contains(QStringLiteral("draft:a")));
}

// Items another program could have left: each is reported unreadable at once (none holds the store for
// long), never overwritten, and no time lifts it.
TEST(ProtectedKeychainStoreTest, aSnapshotThatDoesNotDecodeIsNeverOverwrittenUntilTheUserRetries)
{
    QString manyKeys = QStringLiteral(R"({"version":1,"values":{)");
    for (int i = 0; i <= 10'000; ++i)
        manyKeys += QStringLiteral(R"("k%1":"",)").arg(i);
    manyKeys += QStringLiteral(R"("last":""},"migrated":[]})");
    const struct Case {
        const char *name;
        QString stored;
    } cases[] = {
        {"unknown version", QStringLiteral(R"({"version":2,"values":{},"migrated":[]})")},
        {"a key missing", QStringLiteral(R"({"version":1,"values":{}})")},
        {"a value of the wrong type", QStringLiteral(R"({"version":1,"values":{"a":1},"migrated":[]})")},
        {"a document of the wrong type", QStringLiteral(R"(["version",1])")},
        {"not JSON", QStringLiteral("not json")},
        {"nested deeper than a snapshot", QStringLiteral(R"({"version":1,"values":{"a":["1"]},"migrated":[]})")},
        {"deep nesting", QString(100'000, QLatin1Char('[')) + QString(100'000, QLatin1Char(']'))},
        {"larger than any write", QStringLiteral(R"({"version":1,"values":{"refreshToken":")") + QString(8 * 1024 * 1024, QLatin1Char('t'))
                                      + QStringLiteral(R"("},"migrated":["refreshToken"]})")},
        {"more keys than any snapshot", manyKeys},
    };
    for (const Case &c : cases) {
        FakeItems fake;
        fake.items.insert_or_assign(item, ReadResult::value(c.stored));
        ProtectedKeychainStore store = fake.store();
        EXPECT_EQ(store.read(QStringLiteral("a")), ReadResult::unreadable()) << c.name;
        EXPECT_TRUE(store.isUnreadable()) << c.name;
        EXPECT_FALSE(store.set(QStringLiteral("x"), QStringLiteral("a"))) << c.name;
        fake.now += 3600;
        EXPECT_EQ(store.read(QStringLiteral("a")), ReadResult::unreadable()) << "no time lifts it: " << c.name;
        EXPECT_TRUE(fake.writes.isEmpty()) << c.name;
        EXPECT_EQ(fake.reads.size(), 1) << c.name;

        store.unblock();
        fake.items.insert_or_assign(item, ReadResult::value(QStringLiteral(R"({"version":1,"values":{"a":"1"},"migrated":["a"]})")));
        EXPECT_EQ(store.read(QStringLiteral("a")), ReadResult::value(QStringLiteral("1"))) << c.name;
    }
}

TEST(ProtectedKeychainStoreTest, anUnreadableItemStaysApartFromAnUnavailableOne)
{
    FakeItems fake;
    fake.items.insert_or_assign(item, ReadResult::unreadable());
    ProtectedKeychainStore store = fake.store();
    EXPECT_EQ(store.read(QStringLiteral("a")), ReadResult::unreadable());
    EXPECT_TRUE(ReadResult::unreadable().isUnavailable()) << "every user that knows only 'unavailable' stops as before";
    EXPECT_FALSE(store.retryAt());

    // Once set aside, the store starts again from an empty snapshot, written at once.
    fake.items.erase(item);
    EXPECT_TRUE(store.startEmpty());
    EXPECT_EQ(fake.writes, (QStringList{QStringLiteral(R"({"version":1,"values":{},"migrated":[]})")}));
    EXPECT_FALSE(store.isBlocked());
    EXPECT_TRUE(store.set(QStringLiteral("r1"), QStringLiteral("refreshToken")));
}

TEST(ProtectedKeychainStoreTest, aFailedWriteBlocksForFiveSecondsAndTheChangeIsLost)
{
    FakeItems fake;
    fake.items.insert_or_assign(item, ReadResult::value(QStringLiteral(R"({"version":1,"values":{"a":"1"},"migrated":["a"]})")));
    ProtectedKeychainStore store = fake.store();
    fake.writesFail = true;
    EXPECT_FALSE(store.set(QStringLiteral("2"), QStringLiteral("a")));
    fake.writesFail = false;
    const int readsBefore = int(fake.reads.size());
    fake.now += 4.9;
    EXPECT_EQ(store.read(QStringLiteral("a")), ReadResult::unavailable());
    EXPECT_FALSE(store.set(QStringLiteral("3"), QStringLiteral("a")));
    EXPECT_EQ(fake.reads.size(), readsBefore) << "the item is not touched while blocked";
    fake.now += 0.1;
    EXPECT_EQ(store.read(QStringLiteral("a")), ReadResult::value(QStringLiteral("1")));
    EXPECT_EQ(fake.reads.size(), readsBefore + 1);
}

TEST(ProtectedKeychainStoreTest, anUnavailableItemBlocksForFiveSeconds)
{
    FakeItems fake;
    fake.items.insert_or_assign(item, ReadResult::unavailable());
    ProtectedKeychainStore store = fake.store();
    EXPECT_EQ(store.read(QStringLiteral("a")), ReadResult::unavailable());
    EXPECT_EQ(store.retryAt(), 1005.0);
    fake.items.insert_or_assign(QStringLiteral("b"), ReadResult::unavailable());
    fake.items.erase(item);
    fake.now += 5;
    // An old per-key item that cannot be read blocks too.
    EXPECT_EQ(store.read(QStringLiteral("b")), ReadResult::unavailable());
    EXPECT_TRUE(store.isBlocked());
    EXPECT_EQ(store.retryAt(), 1010.0);
}

TEST(KeychainInteractionGateTest, repeatsOneFailureTheUserCanMendWithInteraction)
{
    const struct Case {
        std::int32_t silent;
        bool mayPrompt;
        std::vector<bool> expectedRuns;
        std::int32_t expected;
        bool mayPromptAfter;
    } cases[] = {
        {0, true, {false}, 0, true},
        {-25300, true, {false}, -25300, true},
        {-25308, false, {false}, -25308, false},
        {-25308, true, {false, true}, 7, false},
        {-25315, true, {false, true}, 7, false},
        {-25293, true, {false, true}, 7, false},
        {-25291, true, {false}, -25291, true},
    };
    for (const Case &c : cases) {
        KeychainInteractionGate gate;
        gate.mayPrompt = c.mayPrompt;
        std::vector<bool> runs;
        const std::int32_t status = gate.perform([&](bool interactive) {
            runs.push_back(interactive);
            return interactive ? 7 : c.silent;
        });
        EXPECT_EQ(status, c.expected) << c.silent;
        EXPECT_EQ(runs, c.expectedRuns) << c.silent;
        EXPECT_EQ(gate.mayPrompt, c.mayPromptAfter) << c.silent;
    }
}

TEST(ProtectedStorageErrorTest, saysWhatToDo)
{
    EXPECT_STREQ(ProtectedStorageError::unavailable().what(), "Saved data is unavailable. Allow access, then try again.");
    EXPECT_EQ(ProtectedStorageError::of(ReadResult::unavailable()).kind(), ProtectedStorageError::Kind::unavailable);
    EXPECT_EQ(ProtectedStorageError::of(ReadResult::unreadable()).kind(), ProtectedStorageError::Kind::unreadable);
}
