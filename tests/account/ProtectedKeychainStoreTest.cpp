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

TEST(ProtectedKeychainStoreTest, aSnapshotThatDoesNotDecodeIsNeverOverwrittenUntilTheUserRetries)
{
    for (const char *stored : {R"({"version":2,"values":{},"migrated":[]})", R"({"version":1,"values":{}})",
                               R"({"version":1,"values":{"a":1},"migrated":[]})", "not json"}) {
        FakeItems fake;
        fake.items.insert_or_assign(item, ReadResult::value(QString::fromUtf8(stored)));
        ProtectedKeychainStore store = fake.store();
        EXPECT_EQ(store.read(QStringLiteral("a")), ReadResult::unavailable()) << stored;
        EXPECT_FALSE(store.set(QStringLiteral("x"), QStringLiteral("a"))) << stored;
        fake.now += 3600;
        EXPECT_EQ(store.read(QStringLiteral("a")), ReadResult::unavailable()) << "no time lifts it: " << stored;
        EXPECT_TRUE(fake.writes.isEmpty()) << stored;
        EXPECT_EQ(fake.reads.size(), 1) << stored;

        store.unblock();
        fake.items.insert_or_assign(item, ReadResult::value(QStringLiteral(R"({"version":1,"values":{"a":"1"},"migrated":["a"]})")));
        EXPECT_EQ(store.read(QStringLiteral("a")), ReadResult::value(QStringLiteral("1"))) << stored;
    }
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
}
