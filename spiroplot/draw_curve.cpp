#include "draw_curve.h"

#include "priority.h"
#include "screen_metrics.h"
#include "timing.h"

#include <cstdint>
#include <cstring>

namespace {

// The pen is lifted and put down again every this many sample passes, and
// the two samples before the lift are drawn again.
const uint32_t PASSES_PER_PRESS = 250;
const uint32_t STEP_BACK = 2;
const uint32_t SAMPLES_PAST_END = 2;

// The longest pause at the largest figure stays within the 32-bit product.
static_assert(static_cast<int64_t>(FASTEST_SPINS_PER_MS) * 25 <= INT32_MAX, "pause product fits");

void wait_ms(int32_t milliseconds)
{
    spin_delay(spins_per_ms * milliseconds);
}

void place(MouseStroke &stroke, double x, double y)
{
    stroke.x = to_absolute(x, screen_width);
    stroke.y = to_absolute(y, screen_height);
}

void send(CaptureContext context, DeviceId mouse, MouseStroke &stroke, uint16_t buttons)
{
    stroke.button_flags = buttons;
    stroven_send(context, mouse, &stroke, 1);
}

} // namespace

void draw_curve(CaptureContext context, DeviceId mouse, CurveFn curve, double centre_x,
                double centre_y, double t_start, double t_end, uint32_t steps)
{
    set_priority_normal();
    double span = t_end - t_start;
    double step_count = static_cast<double>(steps);
    CurvePoint first = curve(t_start);

    MouseStroke stroke;
    std::memset(&stroke, 0, sizeof stroke);
    stroke.move_flags = MOVE_ABSOLUTE;

    // Lead-in: the button up at the centre, then a move to the first point.
    place(stroke, centre_x, centre_y);
    send(context, mouse, stroke, LEFT_BUTTON_RELEASE);
    place(stroke, first.x + centre_x, centre_y - first.y);
    send(context, mouse, stroke, 0);

    uint32_t limit = steps + SAMPLES_PAST_END;
    uint32_t i = 0;
    for (uint32_t n = 0; i <= limit; ++i, ++n) {
        if (n % PASSES_PER_PRESS == 0) {
            wait_ms(25);
            send(context, mouse, stroke, LEFT_BUTTON_RELEASE);
            wait_ms(25);
            send(context, mouse, stroke, LEFT_BUTTON_PRESS);
            stroke.button_flags = 0;
            if (i != 0)
                i -= STEP_BACK;
        }
        double t = (static_cast<double>(i) * span) / step_count + t_start;
        CurvePoint p = curve(t);
        place(stroke, p.x + centre_x, centre_y - p.y);
        send(context, mouse, stroke, 0);
        wait_ms(3);
    }

    // Closing press and release at the last sample, then back to the centre.
    wait_ms(25);
    send(context, mouse, stroke, LEFT_BUTTON_PRESS);
    wait_ms(25);
    send(context, mouse, stroke, LEFT_BUTTON_RELEASE);
    wait_ms(25);
    place(stroke, centre_x, centre_y);
    send(context, mouse, stroke, 0);
    set_priority_high();
}
