/* stroven.h as a C99 program sees it: it must compile clean with
   -std=c99 -pedantic -Werror, with the records laid out as the wire format
   says and each operation of the type the programs call. */
#include "stroven.h"

#include <stddef.h>

#define CHECK(name, condition) typedef char name[(condition) ? 1 : -1]

CHECK(key_stroke_is_8_bytes, sizeof(KeyStroke) == 8);
CHECK(key_flags_at_2, offsetof(KeyStroke, key_flags) == 2);
CHECK(key_extra_at_4, offsetof(KeyStroke, extra) == 4);
CHECK(mouse_stroke_is_20_bytes, sizeof(MouseStroke) == 20);
CHECK(move_flags_at_2, offsetof(MouseStroke, move_flags) == 2);
CHECK(reserved_at_4, offsetof(MouseStroke, reserved) == 4);
CHECK(x_at_8, offsetof(MouseStroke, x) == 8);
CHECK(y_at_12, offsetof(MouseStroke, y) == 12);
CHECK(mouse_extra_at_16, offsetof(MouseStroke, extra) == 16);
CHECK(buffer_is_20_bytes, sizeof(StrokeBuffer) == 20);

CaptureContext (*const check_create_context)(void) = stroven_create_context;
void (*const check_destroy_context)(CaptureContext) = stroven_destroy_context;
void (*const check_set_filter)(CaptureContext, DevicePredicate, unsigned short) = stroven_set_filter;
DeviceId (*const check_wait)(CaptureContext) = stroven_wait;
int (*const check_send)(CaptureContext, DeviceId, const void *, unsigned int) = stroven_send;
int (*const check_receive)(CaptureContext, DeviceId, void *, unsigned int) = stroven_receive;
DevicePredicate const check_is_keyboard = stroven_is_keyboard;
DevicePredicate const check_is_mouse = stroven_is_mouse;
