// The keyring's lock as the program follows it, against the session's own Secret Service.

#include "platform/SecretServiceWatch.h"

#include "Keyring.h"
#include "support/Coro.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using State = SecretServiceWatch::State;

TEST(SecretServiceWatchTest, AnUnlockAfterALockIsToldOnce)
{
    SecretServiceWatch watch;
    QSignalSpy unlocked(&watch, &SecretServiceWatch::unlocked);
    ASSERT_TRUE(spinUntil([&] { return watch.state() == State::unlocked; }));
    EXPECT_EQ(unlocked.count(), 0); // the first answer is no change

    ASSERT_TRUE(Keyring::lockDefault());
    ASSERT_TRUE(spinUntil([&] { return watch.state() == State::locked; }, 10000));
    EXPECT_EQ(unlocked.count(), 0);
    ASSERT_TRUE(Keyring::unlockDefault());
    ASSERT_TRUE(spinUntil([&] { return unlocked.count() == 1; }, 10000));
    EXPECT_EQ(watch.state(), State::unlocked);
    spin(100);
    EXPECT_EQ(unlocked.count(), 1);
}
