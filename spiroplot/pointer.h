#ifndef SPIROPLOT_POINTER_H
#define SPIROPLOT_POINTER_H

#include "stroven.h"

#include <cstdint>

// The plotter keeps its own pointer position in whole pixels, fed by the
// relative motion of every mouse and held on the screen. It starts at the
// screen centre.
double screen_centre(int32_t extent);

// Adds the stroke's motion to the position (always taken as relative,
// whatever its move flags say), holds it on the screen, and rewrites the
// stroke in place as an absolute move there. Buttons, reserved and extra are
// kept.
void follow_mouse(double &tracked_x, double &tracked_y, MouseStroke &stroke);

#endif
