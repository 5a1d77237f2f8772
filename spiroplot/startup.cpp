// The plotter's start-up facts, measured during static initialisation in
// this order, before main prints anything: screen width, screen height,
// then the busy-loop calibration (some seconds). Kept apart from the logic
// library so that its tests choose their own values.
#include "screen.h"
#include "screen_metrics.h"
#include "timing.h"

int32_t screen_width = usable_extent(query_screen_width(), FALLBACK_SCREEN_WIDTH);
int32_t screen_height = usable_extent(query_screen_height(), FALLBACK_SCREEN_HEIGHT);
int32_t spins_per_ms = measure_spins_per_ms();
