#include "screen_metrics.h"

int32_t usable_extent(int32_t queried, int32_t fallback)
{
    return queried > 0 ? queried : fallback;
}

int32_t to_absolute(double position, int32_t extent)
{
    return static_cast<int32_t>(position * 65535.0 / static_cast<double>(extent));
}
