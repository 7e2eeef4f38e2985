#include "account/SeenEventStore.h"

#include "platform/UserDefaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString id(int n)
{
    return QStringLiteral("evt-%1").arg(n);
}

QStringList ids(int from, int to)
{
    QStringList out;
    for (int n = from; n <= to; ++n)
        out.append(id(n));
    return out;
}

} // namespace

TEST(SeenEventStore, KeepsTheNewestUpToCapacity)
{
    MemoryDefaults defaults;
    SeenEventStore store(200, defaults);
    store.selectAccount(QStringLiteral("u1"));
    for (int n = 1; n <= 201; ++n)
        ASSERT_TRUE(store.markIfNew(id(n)));
    EXPECT_EQ(store.newest(), id(201));
    EXPECT_FALSE(store.markIfNew(id(2)));
    // The oldest was pushed out and counts as new again.
    EXPECT_TRUE(store.markIfNew(id(1)));

    SeenEventStore reread(200, defaults);
    reread.selectAccount(QStringLiteral("u1"));
    EXPECT_EQ(reread.newest(), id(1));
    EXPECT_FALSE(reread.markIfNew(id(3)));
    EXPECT_TRUE(reread.markIfNew(id(2)));
}

TEST(SeenEventStore, SameIdentifierIsNewOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pealmark.ini"));
    {
        FileDefaults defaults(path);
        SeenEventStore store(200, defaults);
        store.selectAccount(QStringLiteral("u1"));
        EXPECT_TRUE(store.markIfNew(QStringLiteral("a")));
        EXPECT_FALSE(store.markIfNew(QStringLiteral("a")));
        defaults.sync();
    }
    // A one-entry list survives the settings file as a list.
    FileDefaults reopened(path);
    SeenEventStore store(200, reopened);
    store.selectAccount(QStringLiteral("u1"));
    EXPECT_EQ(store.newest(), QStringLiteral("a"));
    EXPECT_FALSE(store.markIfNew(QStringLiteral("a")));
    EXPECT_TRUE(store.markIfNew(QStringLiteral("b")));
    reopened.sync();
    FileDefaults again(path);
    SeenEventStore twice(200, again);
    twice.selectAccount(QStringLiteral("u1"));
    EXPECT_EQ(twice.newest(), QStringLiteral("b"));
    EXPECT_FALSE(twice.markIfNew(QStringLiteral("a")));
}

TEST(SeenEventStore, WithoutAccountNothingIsStored)
{
    MemoryDefaults defaults;
    SeenEventStore store(3, defaults);
    EXPECT_EQ(store.newest(), std::nullopt);
    EXPECT_TRUE(store.markIfNew(QStringLiteral("x")));
    EXPECT_FALSE(store.markIfNew(QStringLiteral("x")));
    EXPECT_EQ(store.newest(), QStringLiteral("x"));
    store.selectAccount(QStringLiteral("u1"));
    EXPECT_EQ(store.newest(), std::nullopt);
    EXPECT_FALSE(defaults.contains(SeenEventStore::keyPrefix + QStringLiteral("u1")));
    store.selectAccount(std::nullopt);
    EXPECT_TRUE(store.markIfNew(QStringLiteral("x")));
}

TEST(SeenEventStore, SelectingAnAccountReadsItsListTrimmedInMemoryOnly)
{
    MemoryDefaults defaults;
    const QString key = SeenEventStore::keyPrefix + QStringLiteral("u1");
    defaults.setValue(key, ids(1, 250));
    defaults.setValue(SeenEventStore::keyPrefix + QStringLiteral("u2"), QStringList{QStringLiteral("other")});
    SeenEventStore store(200, defaults);
    store.selectAccount(QStringLiteral("u1"));
    EXPECT_EQ(store.newest(), id(250));
    EXPECT_TRUE(store.markIfNew(id(50))); // beyond the newest 200
    EXPECT_FALSE(store.markIfNew(id(52)));
    // Accounts keep their own lists; the other account's list is untouched.
    store.selectAccount(QStringLiteral("u2"));
    EXPECT_EQ(store.newest(), QStringLiteral("other"));
    EXPECT_TRUE(store.markIfNew(id(51)));
    store.selectAccount(QStringLiteral("u1"));
    const QVariant stored = defaults.value(key);
    EXPECT_EQ(stored.toStringList().size(), 200);
    EXPECT_EQ(stored.toStringList().last(), id(50));
}

TEST(SeenEventStore, StoredValueThatIsNoListOfTextsCountsAsEmpty)
{
    MemoryDefaults defaults;
    const QString key = SeenEventStore::keyPrefix + QStringLiteral("u1");
    for (const QVariant &value : {QVariant(QStringLiteral("evt-1")), QVariant(42), QVariant(QVariantList{QStringLiteral("a"), 5})}) {
        defaults.setValue(key, value);
        SeenEventStore store(10, defaults);
        store.selectAccount(QStringLiteral("u1"));
        EXPECT_EQ(store.newest(), std::nullopt);
    }
}
