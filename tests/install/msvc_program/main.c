/* The pass-through of outside_program/ as a program linked the way MSVC
   links one: with lld-link on the kit's stroven.lib and no C runtime (none
   of MSVC's is at hand), so it starts at `start` and reports the number of
   strokes it passed on as its exit code (255: no capture). */
#include <stroven.h>

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

void __cdecl start(void)
{
    CaptureContext context = stroven_create_context();
    if (!context)
        ExitProcess(255);
    stroven_set_filter(context, stroven_is_keyboard, FILTER_KEY_PRESS_RELEASE);
    stroven_set_filter(context, stroven_is_mouse, FILTER_MOUSE_MOVE | LEFT_BUTTON_PRESS | LEFT_BUTTON_RELEASE);
    StrokeBuffer stroke;
    unsigned int passed = 0;
    for (;;) {
        DeviceId device = stroven_wait(context);
        if (stroven_receive(context, device, &stroke, 1) < 1)
            break;
        stroven_send(context, device, &stroke, 1);
        ++passed;
    }
    stroven_destroy_context(context);
    ExitProcess(passed);
}
