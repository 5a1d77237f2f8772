// spiroplot: follows the mice with a pointer position of its own, sent back
// as absolute moves; a main-row digit draws a curve around that position
// through the first mouse that moved. Esc ends it.

#include "curves.h"
#include "draw_curve.h"
#include "key_outcome.h"
#include "pointer.h"
#include "priority.h"
#include "screen_metrics.h"
#include "stroven.h"

#include <cstdio>

namespace {

void print_prompt()
{
    std::fputs("NOTICE: This example works on real machines.\n", stdout);
    std::fputs("        Virtual machines generally work with absolute mouse\n", stdout);
    std::fputs("        positioning over the screen, which this samples isn't\n", stdout);
    std::fputs("        prepared to handle.\n\n", stdout);
    std::fputs("Now please, first move the mouse that's going to be impersonated.\n", stdout);
    std::fflush(stdout);
}

void print_instructions(DeviceId mouse)
{
    std::printf("Impersonating mouse %d.\n\n", mouse - FIRST_MOUSE);
    std::fputs("Now:\n", stdout);
    std::fputs("  - Go to Paint (or whatever place you want to draw)\n", stdout);
    std::fputs("  - Select your pencil\n", stdout);
    std::fputs("  - Position your mouse in the drawing board\n", stdout);
    std::fputs("  - Press any digit (not numpad) on your keyboard to draw an equation\n", stdout);
    std::fputs("  - Press ESC to exit.\n", stdout);
    std::fflush(stdout);
}

} // namespace

int main()
{
    double tracked_x = screen_centre(screen_width);
    double tracked_y = screen_centre(screen_height);
    DeviceId impersonated_mouse = 0;

    set_priority_high();
    CaptureContext context = stroven_create_context();
    stroven_set_filter(context, stroven_is_keyboard, FILTER_KEY_PRESS_RELEASE);
    stroven_set_filter(context, stroven_is_mouse, FILTER_MOUSE_MOVE);
    print_prompt();

    StrokeBuffer buffer;
    DeviceId device = stroven_wait(context);
    while (stroven_receive(context, device, &buffer, 1) > 0) {
        if (stroven_is_mouse(device)) {
            if (impersonated_mouse == 0) {
                impersonated_mouse = device;
                print_instructions(device);
            }
            follow_mouse(tracked_x, tracked_y, buffer.mouse);
            stroven_send(context, device, &buffer, 1);
        }
        // Until a mouse is chosen every key stroke is dropped, Esc too.
        if (impersonated_mouse != 0 && stroven_is_keyboard(device)) {
            const KeyStroke &key = buffer.key;
            switch (key_outcome(key)) {
            case KEY_DRAW: {
                const CurveKey &row = *find_curve_key(key.scan_code);
                draw_curve(context, impersonated_mouse, row.curve, tracked_x, tracked_y,
                           row.t_start, row.t_end, row.steps);
                break;
            }
            case KEY_DROP:
                break;
            case KEY_PASS_ON:
                stroven_send(context, device, &buffer, 1);
                break;
            }
            if (key.scan_code == ESC_SCAN_CODE)
                break;
        }
        device = stroven_wait(context);
    }

    stroven_destroy_context(context);
    return 0;
}
