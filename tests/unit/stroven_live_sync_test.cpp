#include "live/live_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using std::chrono::milliseconds;

// Long enough for a thread that should block to have got past the call
// had it not; the bound on a thread that should return is far longer.
const milliseconds SETTLE(50);
const milliseconds BOUND(5000);

// Whether `done` turns true within `bound`.
bool becomes_true(const std::atomic<bool> &done, milliseconds bound)
{
    auto until = std::chrono::steady_clock::now() + bound;
    while (!done.load()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

class LiveSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sync = create_live_sync();
        ASSERT_NE(sync, nullptr);
    }
    void TearDown() override
    {
        // A thread still blocked is let go, so that a failure ends the test
        // and never hangs it.
        if (sleeper.joinable()) {
            while (!slept.load()) {
                wake_live(*sync);
                std::this_thread::sleep_for(milliseconds(1));
            }
            sleeper.join();
        }
        destroy_live_sync(sync);
    }
    void start_sleeper()
    {
        slept = false;
        sleeper = std::thread([this] {
            sleep_live(*sync);
            slept = true;
        });
    }

    LiveSync *sync = nullptr;
    std::thread sleeper;
    std::atomic<bool> slept{false};
};

TEST_F(LiveSyncTest, SleepBlocksUntilAnotherThreadWakesIt)
{
    start_sleeper();
    std::this_thread::sleep_for(SETTLE);
    EXPECT_FALSE(slept.load()) << "the sleep returned with no wake-up";
    wake_live(*sync);
    EXPECT_TRUE(becomes_true(slept, BOUND)) << "the wake-up did not reach the sleeping thread";
}

TEST_F(LiveSyncTest, WakeUpGivenWhileNobodySleepsIsKeptForTheNextSleep)
{
    wake_live(*sync);
    start_sleeper();
    EXPECT_TRUE(becomes_true(slept, BOUND)) << "the wake-up given first was lost";
}

TEST_F(LiveSyncTest, OneSleepTakesTheWakeUpAndTheNextBlocksAgain)
{
    wake_live(*sync);
    wake_live(*sync); // wake-ups given before a sleep are one: nothing to count
    start_sleeper();
    ASSERT_TRUE(becomes_true(slept, BOUND));
    sleeper.join();
    start_sleeper();
    std::this_thread::sleep_for(SETTLE);
    EXPECT_FALSE(slept.load()) << "a wake-up taken already woke a second sleep";
    wake_live(*sync);
    EXPECT_TRUE(becomes_true(slept, BOUND));
}

TEST_F(LiveSyncTest, LockHeldKeepsAnotherThreadOutUntilUnlocked)
{
    std::atomic<bool> locked{false};
    lock_live(*sync);
    std::thread locker([this, &locked] {
        lock_live(*sync);
        locked = true;
        unlock_live(*sync);
    });
    std::this_thread::sleep_for(SETTLE);
    EXPECT_FALSE(locked.load()) << "a second thread took the lock while it was held";
    unlock_live(*sync);
    EXPECT_TRUE(becomes_true(locked, BOUND)) << "the lock was not free once unlocked";
    locker.join();
}

} // namespace
