#include "live/windows/dpi_points.h"

namespace {

// floor(value * seen / physical), in 64 bits: a physical pixel belongs to
// the scaled pixel it falls in, also left of or above the primary screen.
int32_t scale_coordinate(int32_t value, int32_t seen, int32_t physical)
{
    if (seen <= 0 || physical <= 0 || seen == physical)
        return value;
    int64_t product = static_cast<int64_t>(value) * seen;
    int64_t quotient = product / physical;
    if (product % physical != 0 && product < 0)
        --quotient;
    return static_cast<int32_t>(quotient);
}

} // namespace

ScreenPoint to_process_point(ScreenPoint physical, const ScreenScale &scale)
{
    return {scale_coordinate(physical.x, scale.seen_width, scale.physical_width),
            scale_coordinate(physical.y, scale.seen_height, scale.physical_height)};
}
