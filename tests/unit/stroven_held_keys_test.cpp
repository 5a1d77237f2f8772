#include "live/windows/held_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

KeyStroke key(uint16_t scan_code, uint16_t flags)
{
    KeyStroke stroke = {scan_code, flags, 0};
    return stroke;
}

using Release = std::pair<uint16_t, uint16_t>;

struct HeldKeysTest : ::testing::Test {
    HeldKeys held;
    HeldKeys devices; // what the devices hold down, as the hooks saw it
    KeyStroke releases[HELD_KEYS_MAX];
    void SetUp() override
    {
        clear_held_keys(held);
        clear_held_keys(devices);
    }

    std::vector<Release> take()
    {
        std::vector<Release> taken;
        std::size_t count = take_key_releases(held, devices, releases);
        for (std::size_t i = 0; i < count; ++i)
            taken.push_back({releases[i].scan_code, releases[i].key_flags});
        return taken;
    }
};

TEST_F(HeldKeysTest, ReleasesWhatIsStillDownOnceWithAndWithoutE0Apart)
{
    note_held_key(held, key(0x1D, 0));            // left Ctrl down
    note_held_key(held, key(0x1D, KEY_EXTENDED)); // right Ctrl down
    note_held_key(held, key(0x1E, 0));            // A down
    note_held_key(held, key(0x1E, KEY_RELEASED)); // and up
    note_held_key(held, key(0x1D, KEY_EXTENDED)); // a repeat changes nothing
    EXPECT_TRUE(key_held(held, key(0x1D, KEY_RELEASED)));
    EXPECT_TRUE(key_held(held, key(0x1D, KEY_EXTENDED | KEY_RELEASED)));
    EXPECT_FALSE(key_held(held, key(0x1E, KEY_RELEASED)));
    EXPECT_FALSE(key_held(held, key(0x1E0, 0)));
    EXPECT_EQ((std::vector<Release>{{0x1D, KEY_RELEASED}, {0x1D, KEY_RELEASED | KEY_EXTENDED}}), take());
    EXPECT_TRUE(take().empty());
}

TEST_F(HeldKeysTest, EveryKeyDownAtOnceFits)
{
    for (uint16_t scan = 0; scan < HELD_KEY_SCANS; ++scan) {
        note_held_key(held, key(scan, 0));
        note_held_key(held, key(scan, KEY_EXTENDED));
    }
    note_held_key(held, key(HELD_KEY_SCANS, 0)); // no such key: not tracked
    EXPECT_EQ(HELD_KEYS_MAX, take().size());
}

// sasblock ends on the Esc press it passed on while the user still holds Esc;
// lockswap ends with its Ctrl down while the user holds Caps Lock.
TEST_F(HeldKeysTest, AKeyADeviceStillHoldsUnderTheSameCodeIsLeftToItsOwnRelease)
{
    note_held_key(held, key(0x01, 0)); // Esc passed on
    note_held_key(held, key(0x1D, 0)); // Ctrl sent for Caps Lock
    note_held_key(held, key(0x1C, KEY_EXTENDED)); // keypad Enter passed on
    note_held_key(devices, key(0x01, 0)); // Esc still held
    note_held_key(devices, key(0x3A, 0)); // Caps Lock still held
    note_held_key(devices, key(0x1D, KEY_EXTENDED)); // right Ctrl: another code
    note_held_key(devices, key(0x1C, 0)); // main Enter: another code
    EXPECT_EQ((std::vector<Release>{{0x1D, KEY_RELEASED}, {0x1C, KEY_RELEASED | KEY_EXTENDED}}), take());
    // Left to the device, Esc is forgotten all the same.
    clear_held_keys(devices);
    EXPECT_TRUE(take().empty());
}

TEST_F(HeldKeysTest, AKeyTheDeviceHasLetGoOfIsReleased)
{
    note_held_key(held, key(0x01, 0));
    note_held_key(devices, key(0x01, 0));
    note_held_key(devices, key(0x01, KEY_RELEASED));
    EXPECT_EQ((std::vector<Release>{{0x01, KEY_RELEASED}}), take());
}

TEST_F(HeldKeysTest, TheLeftButtonIsReleasedUnlessTheMouseStillHoldsIt)
{
    EXPECT_FALSE(take_button_release(held, devices));
    note_held_button(held, LEFT_BUTTON_PRESS);
    note_held_button(devices, LEFT_BUTTON_PRESS);
    EXPECT_FALSE(take_button_release(held, devices));
    EXPECT_FALSE(held.left_button);
    note_held_button(held, LEFT_BUTTON_PRESS);
    note_held_button(devices, LEFT_BUTTON_RELEASE);
    EXPECT_TRUE(take_button_release(held, devices));
    EXPECT_FALSE(take_button_release(held, devices));
}

TEST_F(HeldKeysTest, TheLeftButtonIsHeldFromPressToRelease)
{
    note_held_button(held, LEFT_BUTTON_PRESS);
    EXPECT_TRUE(held.left_button);
    note_held_button(held, 0);
    EXPECT_TRUE(held.left_button);
    note_held_button(held, LEFT_BUTTON_RELEASE);
    EXPECT_FALSE(held.left_button);
}

} // namespace
