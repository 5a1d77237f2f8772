#ifndef SPIROPLOT_DRAW_CURVE_H
#define SPIROPLOT_DRAW_CURVE_H

#include "curves.h"
#include "stroven.h"

#include <cstdint>

// Draws the curve around (centre_x, centre_y) by sending absolute moves with
// the left button held to the mouse, sampling the indices 0 to steps + 2.
// Runs at normal priority and returns at high priority. steps is at least 1
// and small enough that steps + 2 does not wrap.
void draw_curve(CaptureContext context, DeviceId mouse, CurveFn curve, double centre_x,
                double centre_y, double t_start, double t_end, uint32_t steps);

#endif
