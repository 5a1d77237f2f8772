#ifndef STROVEN_DPI_POINTS_H
#define STROVEN_DPI_POINTS_H

// Scaled displays: a low-level mouse hook reports its points in physical
// screen pixels, while a process that declares no DPI awareness sees the
// screen scaled down (at 150 percent a 1920-pixel-wide screen is 1280 wide
// to it), in its screen metrics and its cursor calls alike. The Windows live
// backend turns the hook's points into the process's coordinates, so that
// its cursor record, its screen clamp and the offsets it makes agree.

#include <cstdint>

struct ScreenPoint {
    int32_t x, y;
};

// The primary screen's size in physical pixels and as the process sees it.
// Both agree for a DPI-aware process, and at 100 percent.
struct ScreenScale {
    int32_t physical_width, physical_height;
    int32_t seen_width, seen_height;
};

// The pixel, as the process sees the screen, that holds the physical pixel
// `physical`; the point as it is when both sizes agree or one is unknown.
ScreenPoint to_process_point(ScreenPoint physical, const ScreenScale &scale);

// The primary screen's scale as this process sees it now (Windows only:
// screen_scale.cpp).
ScreenScale current_screen_scale();

#endif
