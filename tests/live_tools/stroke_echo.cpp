// stroke_echo: diverts every keyboard stroke and mouse movement, prints each
// stroke received as a stroke-script line, and sends it on unchanged; ends
// after passing on an Esc press. Shows what the library makes of live input.

#include "scan_codes.h"
#include "stroke_text.h"
#include "stroven.h"

#include <cstdio>

int main()
{
    CaptureContext context = stroven_create_context();
    stroven_set_filter(context, stroven_is_keyboard, FILTER_KEY_PRESS_RELEASE);
    stroven_set_filter(context, stroven_is_mouse, FILTER_ALL);
    StrokeBuffer stroke;
    for (;;) {
        DeviceId device = stroven_wait(context);
        if (stroven_receive(context, device, &stroke, 1) < 1)
            break;
        std::printf("%s\n", format_stroke(device, stroke).c_str());
        std::fflush(stdout);
        stroven_send(context, device, &stroke, 1);
        if (stroven_is_keyboard(device) && stroke.key.scan_code == ESC_SCAN_CODE && stroke.key.key_flags == 0)
            break;
    }
    stroven_destroy_context(context);
    return 0;
}
