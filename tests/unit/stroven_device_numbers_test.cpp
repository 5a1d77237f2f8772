#include "live/linux/device_numbers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

DeviceIdentity device(const std::string &name, const std::string &phys = "usb-1/input0", uint16_t product = 1)
{
    DeviceIdentity identity;
    identity.name = name;
    identity.phys = phys;
    identity.ids = input_id{BUS_USB, 0x046d, product, 0x0111};
    return identity;
}

struct DeviceNumbersTest : ::testing::Test {
    std::unique_ptr<DeviceNumbers> numbers{new DeviceNumbers};
    void SetUp() override { start_numbers(*numbers); }
    DeviceId keyboard(const DeviceIdentity &identity) { return assign_number(*numbers, true, identity); }
    DeviceId mouse(const DeviceIdentity &identity) { return assign_number(*numbers, false, identity); }
};

TEST_F(DeviceNumbersTest, KeyboardsCountFromOneMiceFromElevenInTheOrderFound)
{
    EXPECT_EQ(keyboard(device("kbd a", "p0")), 1);
    EXPECT_EQ(mouse(device("mouse a", "p1")), 11);
    EXPECT_EQ(keyboard(device("kbd b", "p2")), 2);
    EXPECT_EQ(mouse(device("mouse b", "p3")), 12);
}

TEST_F(DeviceNumbersTest, PastTenOfAKindAreLeftWithoutANumber)
{
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(keyboard(device("kbd", "p" + std::to_string(i))), FIRST_KEYBOARD + i);
    EXPECT_EQ(keyboard(device("kbd", "p10")), 0);
    EXPECT_EQ(mouse(device("mouse")), FIRST_MOUSE); // the mice have ten of their own
}

TEST_F(DeviceNumbersTest, AReturningDeviceGetsItsOldNumberOthersTheLowestNeverUsedThenTheLowestFreed)
{
    DeviceIdentity a = device("kbd", "p0"), b = device("kbd", "p1"), c = device("kbd", "p2");
    ASSERT_EQ(keyboard(a), 1);
    ASSERT_EQ(keyboard(b), 2);
    ASSERT_EQ(keyboard(c), 3);
    free_number(*numbers, 1);
    free_number(*numbers, 2);
    EXPECT_EQ(keyboard(device("other", "p9")), 4); // never used comes before freed
    EXPECT_EQ(keyboard(b), 2);                      // b replugged
    EXPECT_EQ(keyboard(a), 1);                      // a reconnected
    for (DeviceId next = 5; next <= LAST_KEYBOARD; ++next)
        ASSERT_EQ(keyboard(device("more", "q" + std::to_string(next))), next);
    free_number(*numbers, 7);
    free_number(*numbers, 3);
    EXPECT_EQ(keyboard(device("late", "z")), 3); // all used: the lowest freed
    EXPECT_EQ(keyboard(c), 7);                   // c's number went to another: it gets what is free
    EXPECT_EQ(keyboard(device("one too many", "y")), 0);
}

TEST_F(DeviceNumbersTest, ADeviceComesBackOnlyWithTheSameNameIdsAndPath)
{
    DeviceIdentity original = device("kbd", "p0", 1);
    ASSERT_EQ(keyboard(original), 1);
    ASSERT_EQ(keyboard(device("kbd", "p1")), 2);
    free_number(*numbers, 1);
    EXPECT_EQ(keyboard(device("kbd", "p0", 2)), 3); // other product id: a new device
    EXPECT_EQ(keyboard(device("kbd", "other-port")), 4);
    EXPECT_EQ(keyboard(device("keyboard", "p0", 1)), 5);
    EXPECT_EQ(keyboard(original), 1);
}

} // namespace
