#include "live/stroke_hold.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

const DeviceId KEYBOARD = FIRST_KEYBOARD;
const DeviceId MOUSE = FIRST_MOUSE;

StrokeBuffer key(uint16_t scan_code, uint16_t flags = 0)
{
    StrokeBuffer stroke;
    std::memset(&stroke, 0, sizeof stroke);
    stroke.key.scan_code = scan_code;
    stroke.key.key_flags = flags;
    return stroke;
}

StrokeBuffer move(int32_t x)
{
    StrokeBuffer stroke;
    std::memset(&stroke, 0, sizeof stroke);
    stroke.mouse.x = x;
    return stroke;
}

// An idle for a wait that must find a stroke held at once.
void idle_never_expected(void *)
{
    ADD_FAILURE() << "the wait slept while a stroke was held";
}

struct StrokeHoldTest : ::testing::Test {
    DeviceMasks masks;
    StrokeHold *hold = nullptr;

    void SetUp() override
    {
        unsetenv("STROVEN_READY");
        for (auto &mask : masks.mask)
            mask.store(0);
        masks.mask[KEYBOARD].store(FILTER_KEY_PRESS_RELEASE);
        hold = open_hold(masks);
        ASSERT_NE(hold, nullptr);
    }
    void TearDown() override
    {
        if (hold != nullptr)
            close_hold(hold);
    }
    bool offer(DeviceId device, const StrokeBuffer &stroke) { return hold_or_pass_quietly(*hold, device, stroke); }
    DeviceId wait_held() { return wait_for_held_stroke(*hold, idle_never_expected, nullptr); }
};

TEST_F(StrokeHoldTest, HandsTheProgramEachHeldStrokeInTheOrderTheDevicesMadeThem)
{
    masks.mask[MOUSE].store(FILTER_MOUSE_MOVE);
    ASSERT_TRUE(offer(KEYBOARD, key(0x1E)));
    ASSERT_TRUE(offer(MOUSE, move(7)));
    ASSERT_TRUE(offer(KEYBOARD, key(0x1E, KEY_RELEASED)));

    StrokeBuffer got;
    ASSERT_EQ(wait_held(), KEYBOARD);
    EXPECT_EQ(receive_held_stroke(*hold, MOUSE, got), 0) << "the mouse's stroke came later";
    ASSERT_EQ(receive_held_stroke(*hold, KEYBOARD, got), 1);
    EXPECT_EQ(got.key.scan_code, 0x1E);
    EXPECT_EQ(got.key.key_flags, 0);

    ASSERT_EQ(wait_held(), MOUSE);
    ASSERT_EQ(receive_held_stroke(*hold, MOUSE, got), 1);
    EXPECT_EQ(got.mouse.x, 7);

    ASSERT_EQ(wait_held(), KEYBOARD);
    ASSERT_EQ(receive_held_stroke(*hold, KEYBOARD, got), 1);
    EXPECT_EQ(got.key.key_flags, KEY_RELEASED);
    EXPECT_EQ(receive_held_stroke(*hold, KEYBOARD, got), 0) << "each stroke is handed over once";
}

TEST_F(StrokeHoldTest, ReadsTheDevicesFilterAtEveryStroke)
{
    EXPECT_FALSE(offer(MOUSE, move(3))) << "no filter on the mouse: its stroke passes";
    masks.mask[MOUSE].store(FILTER_MOUSE_MOVE);
    EXPECT_TRUE(offer(MOUSE, move(4))) << "a filter set after the hold opened applies at once";
    masks.mask[KEYBOARD].store(0);
    EXPECT_FALSE(offer(KEYBOARD, key(0x1E)));
}

// An idle that counts its calls and, on the third, holds a stroke: every
// call before it returned early, with nothing held.
struct CountingIdle {
    StrokeHold *hold;
    int calls;
};

void hold_on_third_call(void *context)
{
    CountingIdle &idle = *static_cast<CountingIdle *>(context);
    // Called without the hold's lock, or this offer could never take it.
    if (++idle.calls == 3) {
        EXPECT_TRUE(hold_or_pass_quietly(*idle.hold, KEYBOARD, key(0x2C)));
    }
}

TEST_F(StrokeHoldTest, WaitLooksAgainAfterEveryIdleUntilAStrokeIsHeld)
{
    CountingIdle idle = {hold, 0};
    EXPECT_EQ(wait_for_held_stroke(*hold, hold_on_third_call, &idle), KEYBOARD);
    EXPECT_EQ(idle.calls, 3) << "an early return of idle is not an end, and a held stroke ends the wait";
}

// The program's thread, asleep in its idle until the capture's thread wakes it.
struct SleepingIdle {
    std::mutex lock;
    std::condition_variable changed;
    bool asleep = false;
    bool woken = false;
};

void sleep_until_woken(void *context)
{
    SleepingIdle &idle = *static_cast<SleepingIdle *>(context);
    std::unique_lock<std::mutex> guard(idle.lock);
    idle.asleep = true;
    idle.changed.notify_all();
    idle.changed.wait(guard, [&] { return idle.woken; });
    idle.woken = false;
}

TEST_F(StrokeHoldTest, EndingTheHoldReleasesAWaiterWithNoDevice)
{
    SleepingIdle idle;
    DeviceId returned = 99;
    std::thread program([&] { returned = wait_for_held_stroke(*hold, sleep_until_woken, &idle); });
    {
        std::unique_lock<std::mutex> guard(idle.lock);
        idle.changed.wait(guard, [&] { return idle.asleep; });
    }
    end_hold(*hold);
    {
        std::lock_guard<std::mutex> guard(idle.lock);
        idle.woken = true;
        idle.changed.notify_all();
    }
    program.join();
    EXPECT_EQ(returned, 0);
}

TEST_F(StrokeHoldTest, AfterTheEndNothingIsHandedOverAndEveryStrokePasses)
{
    ASSERT_TRUE(offer(KEYBOARD, key(0x1E)));
    end_hold(*hold);
    StrokeBuffer got;
    EXPECT_EQ(wait_held(), 0) << "the end wins over a stroke still held";
    EXPECT_EQ(receive_held_stroke(*hold, KEYBOARD, got), 0);
    EXPECT_FALSE(offer(KEYBOARD, key(0x1F)));
}

bool exists(const std::string &path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

TEST_F(StrokeHoldTest, TheFirstWaitCreatesTheReadyFileAndOnlyTheFirst)
{
    std::string ready = ::testing::TempDir() + "stroven_hold_ready_" + std::to_string(getpid());
    unlink(ready.c_str());
    setenv("STROVEN_READY", ready.c_str(), 1);
    ASSERT_TRUE(offer(KEYBOARD, key(0x1E)));
    ASSERT_TRUE(offer(KEYBOARD, key(0x1E, KEY_RELEASED)));
    EXPECT_FALSE(exists(ready)) << "holding strokes is not the program's readiness";

    StrokeBuffer got;
    ASSERT_EQ(wait_held(), KEYBOARD);
    EXPECT_TRUE(exists(ready));
    unlink(ready.c_str());
    ASSERT_EQ(receive_held_stroke(*hold, KEYBOARD, got), 1);
    ASSERT_EQ(wait_held(), KEYBOARD);
    EXPECT_FALSE(exists(ready)) << "a later wait announces nothing";
    unsetenv("STROVEN_READY");
}

TEST_F(StrokeHoldTest, AReadyFileThatCannotBeMadeLeavesTheWaitWorking)
{
    std::string ready = ::testing::TempDir() + "stroven_hold_no_such_folder_" + std::to_string(getpid()) + "/ready";
    setenv("STROVEN_READY", ready.c_str(), 1);
    ASSERT_TRUE(offer(KEYBOARD, key(0x1E)));
    ::testing::internal::CaptureStderr();
    DeviceId device = wait_held();
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(device, KEYBOARD);
    EXPECT_NE(said.find(ready), std::string::npos) << said;
    unsetenv("STROVEN_READY");
}

} // namespace
