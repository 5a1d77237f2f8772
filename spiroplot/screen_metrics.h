#ifndef SPIROPLOT_SCREEN_METRICS_H
#define SPIROPLOT_SCREEN_METRICS_H

#include <cstdint>

// Size of the primary screen in pixels, read once during static
// initialisation (startup.cpp, linked into the program only) and constant
// from then on.
extern int32_t screen_width;
extern int32_t screen_height;

// Used when the system reports no usable screen size (no display at all).
const int32_t FALLBACK_SCREEN_WIDTH = 1024;
const int32_t FALLBACK_SCREEN_HEIGHT = 768;

// The queried extent, or the fallback when the query gave 0 or less.
int32_t usable_extent(int32_t queried, int32_t fallback);

// A pixel position along one axis as an absolute stroke coordinate
// (0..65535 over the extent); nothing is clamped.
int32_t to_absolute(double position, int32_t extent);

#endif
