#include "timing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace {

TEST(Calibration, FigureFromElapsedSeconds)
{
    const struct {
        double seconds;
        int32_t spins;
    } cases[] = {
        {1.0, 2000000}, {2.0, 1000000}, {3.0, 666666}, // truncated, not rounded
        {4.0, 500000},  {5.0, 400000},  {7.0, 285714},
        // Within one tick of the clock, or the clock set back: the figure of
        // one second, never a division by zero.
        {0.0, FASTEST_SPINS_PER_MS}, {-1.0, FASTEST_SPINS_PER_MS},
        {-1e9, FASTEST_SPINS_PER_MS}, {std::numeric_limits<double>::quiet_NaN(), FASTEST_SPINS_PER_MS},
    };
    for (const auto &c : cases)
        EXPECT_EQ(spins_from_elapsed(c.seconds), c.spins) << c.seconds << " s";
}

double seconds_of(void (*work)())
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A count-down from below 1 would wrap round and run some 4 billion
// iterations before it met 0. The counts below one together must take less
// than a count-down of 100 million, a fortieth of that, measured on the
// same machine: a wide margin either way, and no fixed time.
TEST(SpinDelay, CountsBelowOneReturnAtOnce)
{
    double below_one = seconds_of([] {
        for (int32_t count : {0, -1, std::numeric_limits<int32_t>::min()})
            spin_delay(count);
    });
    double hundred_million = seconds_of([] { spin_delay(100000000); });
    EXPECT_LT(below_one, hundred_million);
}

} // namespace
