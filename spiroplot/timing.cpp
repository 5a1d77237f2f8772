#include "timing.h"

#include <ctime>

namespace {

// The one busy loop: the counter is read and written back in memory on
// every iteration, so an optimising build keeps the loop and its cost.
void count_down(int32_t count)
{
    volatile int32_t counter = count;
    int32_t left;
    do {
        left = counter - 1;
        counter = left;
    } while (left != 0);
}

} // namespace

void spin_delay(int32_t count)
{
    // Counting down from below 1 would never reach 0: no pause at all.
    if (count < 1)
        return;
    count_down(count);
}

int32_t spins_from_elapsed(double elapsed_seconds)
{
    // Under one second (the loop ended within one tick of the clock), below
    // zero (the clock was set back) or not a number: the machine is at least
    // as fast as a one-second run shows, so take that figure. It keeps every
    // pause product within 32 bits.
    if (!(elapsed_seconds >= 1.0))
        return FASTEST_SPINS_PER_MS;
    return static_cast<int32_t>(FASTEST_SPINS_PER_MS / elapsed_seconds);
}

int32_t measure_spins_per_ms()
{
    std::time_t start = std::time(nullptr);
    count_down(CALIBRATION_ITERATIONS);
    std::time_t end = std::time(nullptr);
    return spins_from_elapsed(std::difftime(end, start));
}
