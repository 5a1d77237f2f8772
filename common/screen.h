#ifndef SCREEN_H
#define SCREEN_H

#include <cstdint>

// Size of the primary screen in pixels, as the system reports it; either may
// be 0 or less when there is no screen to ask.
int32_t query_screen_width();
int32_t query_screen_height();

#endif
