#include "key_outcome.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyOutcome, DigitPressesDrawAndTheirReleasesAreDropped)
{
    const struct {
        uint16_t scan_code;
        uint16_t key_flags;
        KeyOutcome outcome;
    } cases[] = {
        {0x02, 0, KEY_DRAW},                 // main-row 1
        {0x0B, 0, KEY_DRAW},                 // main-row 0
        {0x02, KEY_RELEASED, KEY_DROP},
        {0x0B, KEY_RELEASED, KEY_DROP},
        {0x02, KEY_EXTENDED, KEY_PASS_ON},   // with the E0 prefix
        {0x02, KEY_EXTENDED | KEY_RELEASED, KEY_PASS_ON},
        {0x05, 0x0004, KEY_PASS_ON},         // an unnamed flag bit
        {0x4F, 0, KEY_PASS_ON},              // keypad 1
        {0x4F, KEY_RELEASED, KEY_PASS_ON},
        {0x01, 0, KEY_PASS_ON},              // Esc
        {0x0C, 0, KEY_PASS_ON},
        {0x1E, KEY_RELEASED, KEY_PASS_ON},
    };
    for (const auto &c : cases) {
        KeyStroke key = {c.scan_code, c.key_flags, 0};
        EXPECT_EQ(key_outcome(key), c.outcome) << c.scan_code << " flags " << c.key_flags;
    }
}

} // namespace
