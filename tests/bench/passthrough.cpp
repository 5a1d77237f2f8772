// passthrough: the barest program on the capture library. It diverts the
// key presses and releases of every keyboard and the movement and left
// button of every mouse, and sends each stroke straight back to its device.
// Latency benchmarks compare a real program with this one, so that what
// they measure beyond it is the program's own cost.

#include "stroven.h"

int main()
{
    CaptureContext context = stroven_create_context();
    stroven_set_filter(context, stroven_is_keyboard, FILTER_KEY_PRESS_RELEASE);
    stroven_set_filter(context, stroven_is_mouse, FILTER_MOUSE_MOVE | LEFT_BUTTON_PRESS | LEFT_BUTTON_RELEASE);
    StrokeBuffer stroke;
    for (;;) {
        DeviceId device = stroven_wait(context);
        if (stroven_receive(context, device, &stroke, 1) < 1)
            break;
        stroven_send(context, device, &stroke, 1);
    }
    stroven_destroy_context(context);
    return 0;
}
