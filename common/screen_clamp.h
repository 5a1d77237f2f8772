#ifndef SCREEN_CLAMP_H
#define SCREEN_CLAMP_H

#include <cstdint>

// A pixel position along one axis held on a screen of `extent` pixels, as
// the system holds its cursor: from 0 to extent - 1.
inline double held_on_screen(double position, int32_t extent)
{
    double last = static_cast<double>(extent - 1);
    if (position < 0.0)
        return 0.0;
    if (position > last)
        return last;
    return position;
}

#endif
