#ifndef SPIROPLOT_TIMING_H
#define SPIROPLOT_TIMING_H

#include <cstdint>

// Screen size in pixels and busy-loop iterations per millisecond. Set once
// during static initialisation (startup.cpp, linked into the program only)
// and read as constants from then on.
extern int32_t screen_width;
extern int32_t screen_height;
extern int32_t spins_per_ms;

const int32_t CALIBRATION_ITERATIONS = 2000000000;

// The figure for a calibration that took one second, the shortest the
// seconds clock can tell apart; also the largest figure ever stored.
const int32_t FASTEST_SPINS_PER_MS = 2000000;

// Used when the system reports no usable screen size (no display at all).
const int32_t FALLBACK_SCREEN_WIDTH = 1024;
const int32_t FALLBACK_SCREEN_HEIGHT = 768;

// A pixel position along one axis as an absolute stroke coordinate
// (0..65535 over the extent); nothing is clamped.
int32_t to_absolute(double position, int32_t extent);

// Busy-waits for count iterations of a count-down on a counter in memory.
void spin_delay(int32_t count);

// Times CALIBRATION_ITERATIONS iterations of the spin_delay loop on the
// seconds clock and returns iterations per millisecond.
int32_t measure_spins_per_ms();

// Iterations per millisecond for a calibration that took elapsed_seconds.
int32_t spins_from_elapsed(double elapsed_seconds);

// The queried extent, or the fallback when the query gave 0 or less.
int32_t usable_extent(int32_t queried, int32_t fallback);

#endif
