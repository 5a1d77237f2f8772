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
    void TearDown() override { destroy_live_sync(sync); }

    LiveSync *sync = nullptr;
};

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
