#ifndef SPIROPLOT_TIMING_H
#define SPIROPLOT_TIMING_H

#include <cstdint>

// Busy-loop iterations per millisecond, measured once during static
// initialisation (startup.cpp, linked into the program only).
extern int32_t spins_per_ms;

const int32_t CALIBRATION_ITERATIONS = 2000000000;

// The figure for a calibration that took one second, the shortest the
// seconds clock can tell apart; also the largest figure ever stored.
const int32_t FASTEST_SPINS_PER_MS = CALIBRATION_ITERATIONS / 1000;

// Busy-waits for count iterations of a count-down on a counter in memory.
void spin_delay(int32_t count);

// Times CALIBRATION_ITERATIONS iterations of the spin_delay loop on the
// seconds clock and returns iterations per millisecond.
int32_t measure_spins_per_ms();

// Iterations per millisecond for a calibration that took elapsed_seconds.
int32_t spins_from_elapsed(double elapsed_seconds);

#endif
