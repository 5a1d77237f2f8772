// spiroplot's start-up facts for the benchmark: a fixed screen and no
// calibration (the benchmark's strokes never draw).
#include "screen_metrics.h"
#include "timing.h"

int32_t screen_width = 1920;
int32_t screen_height = 1080;
int32_t spins_per_ms = 1;
