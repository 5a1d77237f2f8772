/* The capture library's interface: the stroke records, the filter masks and
   the eight operations. Any library that exports these names with this ABI
   can stand under the programs. Usable from C and C++. */
#ifndef STROVEN_H
#define STROVEN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *CaptureContext;
typedef int DeviceId; /* 0 names no device; keyboards 1..10; mice 11..20 */
typedef int (*DevicePredicate)(DeviceId device);

enum {
    FIRST_KEYBOARD = 1,
    LAST_KEYBOARD = 10,
    FIRST_MOUSE = 11,
    LAST_MOUSE = 20
};

/* key_flags */
enum { KEY_RELEASED = 0x0001, KEY_EXTENDED = 0x0002 };

/* button_flags and move_flags */
enum { LEFT_BUTTON_PRESS = 0x0001, LEFT_BUTTON_RELEASE = 0x0002 };
enum { MOVE_ABSOLUTE = 0x0001 };

/* Filter masks. Keyboards: 0x0001 presses, 0x0002 releases. Mice: 0x0001
   left-button presses, 0x0002 left-button releases, 0x1000 movement. */
enum {
    FILTER_KEY_PRESS_RELEASE = 0x0003,
    FILTER_ALL = 0xFFFF,
    FILTER_MOUSE_MOVE = 0x1000
};

typedef struct KeyStroke {
    uint16_t scan_code;
    uint16_t key_flags;
    uint32_t extra;
} KeyStroke;

typedef struct MouseStroke {
    uint16_t button_flags;
    uint16_t move_flags;
    uint32_t reserved;
    int32_t x;
    int32_t y;
    uint32_t extra;
} MouseStroke;

typedef union StrokeBuffer {
    KeyStroke key;
    MouseStroke mouse;
} StrokeBuffer;

CaptureContext stroven_create_context(void);
/* A context is destroyed once. Passing it again afterwards is the caller's
   error; the library then treats it as no context at all (null). */
void stroven_destroy_context(CaptureContext context);
void stroven_set_filter(CaptureContext context, DevicePredicate predicate, unsigned short mask);
DeviceId stroven_wait(CaptureContext context);
int stroven_send(CaptureContext context, DeviceId device, const void *strokes, unsigned int count);
int stroven_receive(CaptureContext context, DeviceId device, void *strokes, unsigned int count);
int stroven_is_keyboard(DeviceId device);
int stroven_is_mouse(DeviceId device);

#ifdef __cplusplus
}

/* The wire layout: little-endian, 8 and 20 bytes, no padding. */
#include <cstddef>
static_assert(sizeof(KeyStroke) == 8, "KeyStroke is 8 bytes");
static_assert(offsetof(KeyStroke, scan_code) == 0, "");
static_assert(offsetof(KeyStroke, key_flags) == 2, "");
static_assert(offsetof(KeyStroke, extra) == 4, "");
static_assert(sizeof(MouseStroke) == 20, "MouseStroke is 20 bytes");
static_assert(offsetof(MouseStroke, button_flags) == 0, "");
static_assert(offsetof(MouseStroke, move_flags) == 2, "");
static_assert(offsetof(MouseStroke, reserved) == 4, "");
static_assert(offsetof(MouseStroke, x) == 8, "");
static_assert(offsetof(MouseStroke, y) == 12, "");
static_assert(offsetof(MouseStroke, extra) == 16, "");
static_assert(sizeof(StrokeBuffer) == 20, "StrokeBuffer holds either record");
#endif

#endif
