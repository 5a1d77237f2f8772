#include "live/linux/evdev_keys.h"

#include <gtest/gtest.h>
#include <linux/input.h>

#include <set>
#include <utility>

namespace {

TEST(EvdevKeys, EveryKeyOfTheTableTranslatesBothWays)
{
    std::size_t count;
    const KeyCodePair *table = key_code_table(count);
    ASSERT_GT(count, 100u);
    std::set<uint16_t> keys;
    std::set<std::pair<uint16_t, bool>> codes;
    for (std::size_t i = 0; i < count; ++i) {
        const KeyCodePair &pair = table[i];
        SCOPED_TRACE(testing::Message() << "key " << pair.evdev);
        EXPECT_TRUE(keys.insert(pair.evdev).second) << "key twice in the table";
        EXPECT_TRUE(codes.insert({pair.scan_code, pair.extended}).second) << "scan code twice in the table";
        uint16_t scan_code = 0, key = 0;
        bool extended = !pair.extended;
        ASSERT_TRUE(scan_code_of_key(pair.evdev, scan_code, extended));
        EXPECT_EQ(scan_code, pair.scan_code);
        EXPECT_EQ(extended, pair.extended);
        ASSERT_TRUE(key_of_scan_code(pair.scan_code, pair.extended, key));
        EXPECT_EQ(key, pair.evdev);
    }
}

TEST(EvdevKeys, KnowsThePcKeysThatProgramsWatch)
{
    struct Case {
        uint16_t key, scan_code;
        bool extended;
    } cases[] = {
        {KEY_ESC, 0x01, false},       {KEY_A, 0x1E, false},        {KEY_C, 0x2E, false},
        {KEY_LEFTCTRL, 0x1D, false},  {KEY_RIGHTCTRL, 0x1D, true}, {KEY_LEFTALT, 0x38, false},
        {KEY_RIGHTALT, 0x38, true},   {KEY_CAPSLOCK, 0x3A, false}, {KEY_DELETE, 0x53, true},
        {KEY_KPDOT, 0x53, false},     {KEY_KPENTER, 0x1C, true},   {KEY_NUMLOCK, 0x45, false},
        {KEY_LEFTMETA, 0x5B, true},   {KEY_SYSRQ, 0x37, true},     {KEY_F12, 0x58, false},
    };
    for (const Case &c : cases) {
        uint16_t scan_code;
        bool extended;
        ASSERT_TRUE(scan_code_of_key(c.key, scan_code, extended)) << c.key;
        EXPECT_EQ(scan_code, c.scan_code) << c.key;
        EXPECT_EQ(extended, c.extended) << c.key;
    }
}

TEST(EvdevKeys, KeysAndCodesOutsideTheTableHaveNoTranslation)
{
    uint16_t scan_code, key;
    bool extended;
    // Pause is an E1 sequence; buttons and codes past the last key are no keys.
    for (uint16_t code : {uint16_t(KEY_PAUSE), uint16_t(KEY_RESERVED), uint16_t(BTN_LEFT),
                          uint16_t(KEY_MAX), uint16_t(KEY_MAX + 1), uint16_t(0xFFFF)})
        EXPECT_FALSE(scan_code_of_key(code, scan_code, extended)) << code;
    EXPECT_FALSE(key_of_scan_code(0x00, false, key));
    EXPECT_FALSE(key_of_scan_code(0x01, true, key));
    EXPECT_FALSE(key_of_scan_code(0x54, false, key));
    EXPECT_FALSE(key_of_scan_code(0x11E, false, key));
}

} // namespace
