#include "live/windows/virtual_keys.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A layout that puts A on the scan code of Q (as AZERTY does) and knows
// every other key as the US layout does, Num Lock on 0x45 included.
uint8_t azerty_like(uint16_t scan_code)
{
    switch (scan_code) {
    case 0x10: return 'A';
    case 0x1E: return 'Q';
    case 0x1D: return 0xA2; // left Ctrl
    case 0x2A: return 0xA0; // left Shift
    case 0x3A: return 0x14; // Caps Lock
    case 0x45: return 0x90; // Num Lock
    case 0x4B: return 0x25; // the keypad's 4, as Left
    default: return 0;
    }
}

struct VirtualKeyTest : ::testing::Test {
    std::unique_ptr<VirtualKeyTable> table_room{new VirtualKeyTable};
    VirtualKeyTable &table = *table_room;
    void SetUp() override { fill_virtual_key_table(table, azerty_like); }
};

struct Case {
    uint16_t scan_code;
    bool extended;
    uint8_t expected;
};

TEST_F(VirtualKeyTest, PlainKeysFollowTheLayoutAndE0KeysTheFixedTable)
{
    const Case cases[] = {
        {0x10, false, 'A'},  {0x1E, false, 'Q'},  {0x1D, false, 0xA2}, {0x2A, false, 0xA0},
        {0x3A, false, 0x14}, {0x4B, false, 0x25},
        // The same scan codes with E0 are other keys, whatever the layout says.
        {0x1D, true, 0xA3},  {0x38, true, 0xA5},  {0x4B, true, 0x25},  {0x4D, true, 0x27},
        {0x48, true, 0x26},  {0x50, true, 0x28},  {0x47, true, 0x24},  {0x4F, true, 0x23},
        {0x53, true, 0x2E},  {0x52, true, 0x2D},  {0x1C, true, 0x0D},  {0x35, true, 0x6F},
        {0x5B, true, 0x5B},  {0x5D, true, 0x5D},  {0x45, true, 0x90},
        // 0x45 alone is Pause as the hooks report it, not the layout's Num Lock.
        {0x45, false, 0x13},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, virtual_key_for(table, c.scan_code, c.extended))
            << std::hex << "scan 0x" << c.scan_code << (c.extended ? " e0" : "");
}

TEST_F(VirtualKeyTest, KeysNeitherKnowsGetZero)
{
    EXPECT_EQ(0, virtual_key_for(table, 0x00, false));
    EXPECT_EQ(0, virtual_key_for(table, 0x7F, false)); // the layout has nothing there
    EXPECT_EQ(0, virtual_key_for(table, 0x2A, true));  // the fake shift of E0 sequences
    EXPECT_EQ(0, virtual_key_for(table, 0x1E0, false)); // beyond the table
    EXPECT_EQ(0, virtual_key_for(table, 0xFFFF, true));
}

TEST_F(VirtualKeyTest, AKeySeenGoesOutWithTheCodeItWasSeenWith)
{
    // The keypad's 7 with Num Lock on, and an arrow as a keyboard reports it.
    note_seen_virtual_key(table, 0x47, false, 0x67);
    note_seen_virtual_key(table, 0x4B, true, 0x25);
    EXPECT_EQ(0x67, virtual_key_for(table, 0x47, false));
    EXPECT_EQ(0x25, virtual_key_for(table, 0x4B, true));
    EXPECT_EQ(0x24, virtual_key_for(table, 0x47, true)); // the same scan code with E0 is another key
    // Num Lock off again: the next sighting wins.
    note_seen_virtual_key(table, 0x47, false, 0x24);
    EXPECT_EQ(0x24, virtual_key_for(table, 0x47, false));
    // Injected keys may carry no code: that teaches nothing.
    note_seen_virtual_key(table, 0x47, false, 0);
    EXPECT_EQ(0x24, virtual_key_for(table, 0x47, false));
    note_seen_virtual_key(table, 0x1E0, false, 0x41); // beyond the table: ignored
    EXPECT_EQ(0, virtual_key_for(table, 0x1E0, false));
    // A new capture forgets what the last one saw.
    fill_virtual_key_table(table, azerty_like);
    EXPECT_EQ(0x25, virtual_key_for(table, 0x4B, false));
}

} // namespace
