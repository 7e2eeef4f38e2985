#include "alerts/AlertPresentationQueue.h"

#include <gtest/gtest.h>

namespace {

struct Item
{
    QString id;
    std::optional<QString> key;
    bool sticky = false;
    QString rule; // identity when set
};

AlertPresentationQueue<Item> makeQueue()
{
    return AlertPresentationQueue<Item>([](const Item &i) { return i.rule.isEmpty() ? i.id : i.rule; },
                                        [](const Item &i) { return i.sticky; }, [](const Item &i) { return i.key; });
}

QStringList ids(const QList<Item> &items)
{
    QStringList out;
    for (const Item &i : items)
        out.append(i.id);
    return out;
}

QStringList visibleIds(const AlertPresentationQueue<Item> &q)
{
    QStringList out;
    for (const auto &e : q.visible)
        out.append(e.element.id);
    return out;
}

} // namespace

TEST(PresentationQueue, FirstBecomesCurrentOthersWaitInOrder)
{
    auto q = makeQueue();
    EXPECT_TRUE(q.enqueue({"a"}));
    EXPECT_TRUE(q.pending.isEmpty());
    EXPECT_FALSE(q.enqueue({"b"}));
    // Two alerts without a key never merge, even when otherwise identical.
    EXPECT_FALSE(q.enqueue({"b"}));
    EXPECT_EQ(q.current->id, "a");
    EXPECT_EQ(ids(q.pending), (QStringList{"b", "b"}));
    q.promoteNext();
    EXPECT_EQ(q.current->id, "b");
    q.promoteNext();
    q.promoteNext();
    EXPECT_FALSE(q.current);
}

TEST(PresentationQueue, CoalescingKeys)
{
    auto q = makeQueue();
    q.enqueue({"cur", "k", true});
    // Same key as the current one (sticky or not): dropped.
    EXPECT_FALSE(q.enqueue({"dup", "k"}));
    EXPECT_TRUE(q.pending.isEmpty());
    EXPECT_EQ(q.current->id, "cur");

    q.enqueue({"A", "m"});
    q.enqueue({"B"});
    // A second "m" replaces the first in its place in the line.
    q.enqueue({"A2", "m"});
    EXPECT_EQ(ids(q.pending), (QStringList{"A2", "B"}));
    q.pending = {Item{"A", "m"}, Item{"B"}, Item{"C", "m"}};
    q.enqueue({"D", "m"});
    EXPECT_EQ(ids(q.pending), (QStringList{"D", "B", "C"}));
    q.enqueue({"E", "n"});
    EXPECT_EQ(ids(q.pending), (QStringList{"D", "B", "C", "E"}));
}

TEST(PresentationQueue, TurnLengthsAndBands)
{
    auto q = makeQueue();
    q.enqueue({"a"});
    // A band lasts at least as long as its sound.
    EXPECT_DOUBLE_EQ(q.beginCurrent(100, 6, 8, true), 8);
    ASSERT_EQ(q.visible.size(), 1);
    EXPECT_DOUBLE_EQ(*q.visible[0].expiresAt, 108);
    EXPECT_DOUBLE_EQ(*q.nextExpiration(), 108);

    // Without a band the turn lasts as long as the sound and earlier bands stay.
    q.current = Item{"silent"};
    EXPECT_DOUBLE_EQ(q.beginCurrent(101, 6, 2, false), 2);
    EXPECT_EQ(visibleIds(q), (QStringList{"a"}));

    // A sticky band has no expiry and its turn is the sound's length; it replaces non-sticky bands.
    q.current = Item{"alarm", std::nullopt, true};
    EXPECT_DOUBLE_EQ(q.beginCurrent(102, 0, 1.5, true), 1.5);
    EXPECT_EQ(visibleIds(q), (QStringList{"alarm"}));
    EXPECT_FALSE(q.visible[0].expiresAt);
    EXPECT_FALSE(q.nextExpiration());

    // A new band keeps older sticky bands; an alarm ringing again leaves one entry of its identity.
    q.current = Item{"b"};
    q.beginCurrent(103, 6, 0, true);
    EXPECT_EQ(visibleIds(q), (QStringList{"alarm", "b"}));
    q.current = Item{"alarm", std::nullopt, true};
    q.beginCurrent(110, 0, 1.5, true);
    EXPECT_EQ(visibleIds(q), (QStringList{"alarm"}));
    EXPECT_DOUBLE_EQ(q.visible[0].startedAt, 110);

    // Nothing current: nothing changes.
    q.current.reset();
    EXPECT_DOUBLE_EQ(q.beginCurrent(111, 6, 1, true), 0);
    EXPECT_EQ(q.visible.size(), 1);
}

TEST(PresentationQueue, RemoveAllByIdentity)
{
    auto q = makeQueue();
    q.enqueue({"cur", std::nullopt, false, "r1"});
    q.beginCurrent(0, 6, 0, true);
    q.enqueue({"p1", std::nullopt, false, "r2"});
    q.enqueue({"p2", std::nullopt, false, "r3"});
    q.enqueue({"p3", std::nullopt, false, "r2"});

    // Only pending: the current element stays.
    EXPECT_FALSE(q.removeAll("r2"));
    EXPECT_EQ(q.current->id, "cur");
    EXPECT_EQ(ids(q.pending), (QStringList{"p2"}));

    EXPECT_TRUE(q.removeAll("r1"));
    EXPECT_FALSE(q.current);
    EXPECT_TRUE(q.visible.isEmpty());
    EXPECT_FALSE(q.removeAll("r1"));
}

TEST(PresentationQueue, DropExpired)
{
    auto q = makeQueue();
    q.enqueue({"s", std::nullopt, true});
    q.beginCurrent(0, 0, 1, true);
    q.current = Item{"a"};
    q.beginCurrent(0, 5, 0, true);
    q.dropExpired(4.9);
    EXPECT_EQ(q.visible.size(), 2);
    q.dropExpired(5); // an expiry not after now is gone
    EXPECT_EQ(visibleIds(q), (QStringList{"s"}));
}
