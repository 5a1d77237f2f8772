/* A program of one's own on the installed library: it diverts every
   keyboard's presses and releases and every mouse's movement and left
   button, and passes each stroke on unchanged. Built from outside the
   project, with pkg-config or with find_package(stroven). */
#include <stdio.h>
#include <stroven.h>

int main(void)
{
    CaptureContext context = stroven_create_context();
    if (!context) {
        fputs("outside_pass: no capture\n", stderr);
        return 1;
    }
    stroven_set_filter(context, stroven_is_keyboard, FILTER_KEY_PRESS_RELEASE);
    stroven_set_filter(context, stroven_is_mouse, FILTER_MOUSE_MOVE | LEFT_BUTTON_PRESS | LEFT_BUTTON_RELEASE);
    StrokeBuffer stroke;
    unsigned long passed = 0;
    for (;;) {
        DeviceId device = stroven_wait(context);
        if (stroven_receive(context, device, &stroke, 1) < 1)
            break;
        stroven_send(context, device, &stroke, 1);
        ++passed;
    }
    stroven_destroy_context(context);
    printf("outside_pass: %lu strokes passed on\n", passed);
    return 0;
}
