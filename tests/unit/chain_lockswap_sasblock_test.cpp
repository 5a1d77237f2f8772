// lockswap's and sasblock's logic in one program: two programs on one
// machine, lockswap first, sasblock behind it on what lockswap sends.
#include "chord_detector.h"
#include "remap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Passed {
    unsigned short scan_code;
    unsigned short key_flags;
    bool operator==(const Passed &other) const
    {
        return scan_code == other.scan_code && key_flags == other.key_flags;
    }
};

// What reaches the system of the strokes a keyboard makes.
std::vector<Passed> through_both(const std::vector<KeyStroke> &typed)
{
    std::vector<Passed> passed;
    for (const KeyStroke &stroke : typed) {
        KeyStrokeList remapped = remap_keystroke(stroke);
        for (unsigned int i = 0; i < remapped.count; ++i) {
            if (allow_stroke(remapped.strokes[i]))
                passed.push_back({remapped.strokes[i].scan_code, remapped.strokes[i].key_flags});
        }
    }
    return passed;
}

TEST(LockswapThenSasblock, CapsLockHeldAsCtrlStillCannotCompleteCtrlAltDelete)
{
    caps_held = ctrl_sent = false;
    ctrl_down = alt_down = delete_down = 0;
    const std::vector<KeyStroke> typed = {
        {0x3A, 0x0000, 0}, // Caps Lock down: held
        {0x38, 0x0000, 0}, // Alt down: lockswap sends Ctrl down first
        {0x53, 0x0002, 0}, // Delete down: the chord's third key
        {0x53, 0x0003, 0},
        {0x38, 0x0001, 0},
        {0x3A, 0x0001, 0}, // Caps Lock up: Ctrl up
    };
    const std::vector<Passed> expected = {{0x1D, 0x0000}, {0x38, 0x0000}, {0x38, 0x0001}, {0x1D, 0x0001}};
    EXPECT_EQ(through_both(typed), expected);
}

} // namespace
