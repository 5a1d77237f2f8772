#include "live/windows/foreground_reach.h"

#include <gtest/gtest.h>

namespace {

const long MEDIUM = 0x2000, HIGH = 0x3000, SYSTEM = 0x4000, LOW = 0x1000;
const unsigned long OURS = 10;

// A fake machine: process 20 is medium, 30 high (elevated), 40 system, 50
// low; 60 cannot be opened. Counts the look-ups.
int lookups;
long fake_integrity(unsigned long process_id)
{
    ++lookups;
    switch (process_id) {
    case 10: case 20: return MEDIUM;
    case 30: return HIGH;
    case 40: return SYSTEM;
    case 50: return LOW;
    default: return INTEGRITY_UNKNOWN;
    }
}

struct Case {
    long own_level;
    unsigned long foreground;
    bool out_of_reach;
};

TEST(ForegroundReach, OnlyWindowsAboveOurLevelOrUnreadableAreOutOfReach)
{
    const Case cases[] = {
        {MEDIUM, 20, false}, {MEDIUM, 50, false},          // ordinary and lower windows: remapped
        {MEDIUM, 30, true},  {MEDIUM, 40, true},           // elevated and system windows: untouched
        {MEDIUM, 60, true},                                // unreadable: untouched, no key lost
        {HIGH, 30, false},   {HIGH, 20, false},            // run elevated, we reach elevated windows
        {SYSTEM, 40, false},
        {INTEGRITY_UNKNOWN, 30, false},                    // a system without levels keeps nothing from us
        {INTEGRITY_UNKNOWN, 60, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.out_of_reach, foreground_out_of_reach(OURS, c.own_level, c.foreground, fake_integrity))
            << "own level " << std::hex << c.own_level << ", foreground process " << std::dec << c.foreground;
}

TEST(ForegroundReach, NoForegroundOrOurOwnNeedsNoLookUp)
{
    lookups = 0;
    EXPECT_FALSE(foreground_out_of_reach(OURS, MEDIUM, 0, fake_integrity));
    EXPECT_FALSE(foreground_out_of_reach(OURS, MEDIUM, OURS, fake_integrity));
    EXPECT_EQ(0, lookups);
}

} // namespace
