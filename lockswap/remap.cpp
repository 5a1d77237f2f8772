#include "remap.h"

#include "keystroke.h"
#include "scan_codes.h"

bool caps_held = false;
bool ctrl_sent = false;

namespace {

// The machine's reference strokes, its own and apart from any other tool's.
// Both Ctrl keys share CTRL_SCAN_CODE: the right one adds KEY_EXTENDED.
const uint16_t CTRL_SCAN_CODE = 0x1D;
const uint16_t CAPS_SCAN_CODE = 0x3A;
const KeyStroke ESC_PRESS = {ESC_SCAN_CODE, 0x0000, 0};
const KeyStroke CTRL_PRESS = {CTRL_SCAN_CODE, 0x0000, 0};
const KeyStroke CAPS_PRESS = {CAPS_SCAN_CODE, 0x0000, 0};
const KeyStroke ESC_RELEASE = {ESC_SCAN_CODE, KEY_RELEASED, 0};
const KeyStroke CTRL_RELEASE = {CTRL_SCAN_CODE, KEY_RELEASED, 0};
const KeyStroke CAPS_RELEASE = {CAPS_SCAN_CODE, KEY_RELEASED, 0};

void append(KeyStrokeList &list, const KeyStroke &stroke)
{
    if (list.count < KEYSTROKE_LIST_CAPACITY)
        list.strokes[list.count++] = stroke;
}

} // namespace

KeyStroke esc_to_caps(const KeyStroke &stroke)
{
    if (keystroke_equal(stroke, ESC_PRESS))
        return CAPS_PRESS;
    if (keystroke_equal(stroke, ESC_RELEASE))
        return CAPS_RELEASE;
    return stroke;
}

KeyStrokeList remap_keystroke(const KeyStroke &stroke)
{
    KeyStrokeList list = {};
    bool caps_press = keystroke_equal(stroke, CAPS_PRESS);

    if (!caps_held) {
        if (caps_press)
            caps_held = true; // withheld: a tap or a hold is decided later
        else
            append(list, esc_to_caps(stroke));
        return list;
    }

    // Repeats of the held Caps Lock, and both Ctrl keys while it is held,
    // are withheld.
    if (caps_press || stroke.scan_code == CTRL_SCAN_CODE)
        return list;

    if (keystroke_equal(stroke, CAPS_RELEASE)) {
        if (ctrl_sent) {
            ctrl_sent = false;
            append(list, CTRL_RELEASE);
        } else {
            append(list, ESC_PRESS);
            append(list, ESC_RELEASE);
        }
        caps_held = false;
        return list;
    }

    // The first key press of the hold makes it a chord; releases of keys
    // that went down before Caps Lock pass without one.
    if (!ctrl_sent && !(stroke.key_flags & KEY_RELEASED)) {
        append(list, CTRL_PRESS);
        ctrl_sent = true;
    }
    append(list, esc_to_caps(stroke));
    return list;
}
