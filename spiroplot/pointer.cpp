#include "pointer.h"

#include "screen_clamp.h"
#include "screen_metrics.h"

double screen_centre(int32_t extent)
{
    return static_cast<double>(extent / 2);
}

void follow_mouse(double &tracked_x, double &tracked_y, MouseStroke &stroke)
{
    tracked_x = held_on_screen(tracked_x + static_cast<double>(stroke.x), screen_width);
    tracked_y = held_on_screen(tracked_y + static_cast<double>(stroke.y), screen_height);
    stroke.move_flags = MOVE_ABSOLUTE;
    stroke.x = to_absolute(tracked_x, screen_width);
    stroke.y = to_absolute(tracked_y, screen_height);
}
