#include "live/linux/device_events.h"

#include "live/linux/evdev_io.h"
#include "live/linux/grab.h"
#include "live/linux/grab_window.h"
#include "live/linux/evdev_strokes.h"
#include "live/linux/panic_end.h"

#include <cstring>
#include <unistd.h>

namespace {

input_event frame_end()
{
    return make_event(EV_SYN, SYN_REPORT, 0);
}

bool hold_for_program(LinuxCapture &capture, DeviceId device, const StrokeBuffer &stroke)
{
    bool held = hold_or_pass_quietly(*capture.hold, device, stroke);
    capture.strokes_held = capture.strokes_held || held;
    return held;
}

bool divert_key(LinuxCapture &capture, const Node &node, const input_event &event)
{
    if (node.keyboard == 0 || event.type != EV_KEY || is_mouse_button(event.code))
        return false;
    StrokeBuffer stroke;
    std::memset(&stroke, 0, sizeof stroke);
    return key_stroke_of_event(event, stroke.key) && hold_for_program(capture, node.keyboard, stroke);
}

bool divert_mouse(LinuxCapture &capture, const Node &node)
{
    StrokeBuffer stroke;
    std::memset(&stroke, 0, sizeof stroke);
    return node.mouse != 0 && mouse_stroke_of_frame(node.frame, node.frame_count, stroke.mouse) &&
           hold_for_program(capture, node.mouse, stroke);
}

// The key whose press in this frame completes the panic chord on this
// keyboard (its keys as the device gave them, before any filter sees
// them); -1 when none does.
int panic_chord_key(Node &node)
{
    int completing = -1;
    for (std::size_t i = 0; node.keyboard != 0 && i < node.frame_count; ++i) {
        KeyStroke key;
        const input_event &event = node.frame[i];
        if (event.type == EV_KEY && !is_mouse_button(event.code) && key_stroke_of_event(event, key) &&
            panic_chord_completed(node.chord, key))
            completing = event.code;
    }
    return completing;
}

// One frame: its strokes that a filter diverts go to the program; the rest
// goes out through the clone at once, in one write.
void handle_frame(LinuxCapture &capture, Node &node)
{
    for (std::size_t i = 0; i < node.frame_count; ++i)
        note_evdev_key_state(node.seen_down, node.frame[i]);
    if (node.state != GrabState::grabbed) { // let go while its frames were read
        node.frame_count = 0;
        return;
    }
    // The frame that completes the chord reaches no one.
    int chord_key = panic_chord_key(node);
    if (chord_key >= 0) {
        node.frame_count = 0;
        end_at_panic_chord(capture, &node, chord_key);
        return;
    }
    bool mouse_held = divert_mouse(capture, node);
    static_assert(BATCH_ROOM >= FRAME_ROOM + 1, "a frame and its end go out in one write");
    EventBatch out;
    start_batch(out, node.clone_fd, node.clone_down);
    bool changes = false; // an event besides the scan codes that come with keys
    for (std::size_t i = 0; i < node.frame_count; ++i) {
        const input_event &event = node.frame[i];
        if ((mouse_held && carried_by_mouse_stroke(event)) || divert_key(capture, node, event))
            continue;
        out.events[out.count] = event;
        take_into_batch(out, 1);
        changes = changes || event.type != EV_MSC;
    }
    node.frame_count = 0;
    if (!changes)
        return;
    out.events[out.count] = frame_end();
    take_into_batch(out, 1);
    if (!flush_batch(out))
        tell_write_failure(capture, shown_device(node).c_str());
}

// After an overflow the keys are set right from what the device holds now:
// each key whose release was lost is released (through the program when a
// filter diverts it), so none is left down.
void resynchronise(LinuxCapture &capture, Node &node)
{
    uint8_t now_down[KEY_BYTES];
    if (!read_keys_down(node.fd, now_down))
        return;
    do {
        node.frame_count = resync_key_events(node.seen_down, now_down, node.frame, FRAME_ROOM);
        handle_frame(capture, node);
    } while (std::memcmp(node.seen_down, now_down, KEY_BYTES) != 0);
}

} // namespace

void handle_device_event(LinuxCapture &capture, Node &node, const input_event &event)
{
    if (event.type == EV_SYN && event.code == SYN_DROPPED) {
        node.dropping = true;
        node.frame_count = 0;
        return;
    }
    if (node.dropping) {
        if (event.type == EV_SYN && event.code == SYN_REPORT) {
            node.dropping = false;
            resynchronise(capture, node);
        }
        return;
    }
    if (stamped_before(event, node.grab_time))
        return;
    // LED and sound events on a device are the echo of what the system set.
    if (event.type == EV_LED || event.type == EV_SND)
        return;
    if (event.type == EV_SYN) {
        if (event.code == SYN_REPORT)
            handle_frame(capture, node);
        return;
    }
    if (node.frame_count == FRAME_ROOM)
        handle_frame(capture, node);
    node.frame[node.frame_count++] = event;
}

void forward_leds(LinuxCapture &capture, Node &node)
{
    input_event events[16], out[17];
    ssize_t got;
    while ((got = read(node.clone_fd, events, sizeof events)) > 0) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(got) / sizeof(input_event); ++i) {
            if (events[i].type == EV_LED || events[i].type == EV_SND)
                out[count++] = events[i];
        }
        if (count > 0 && node.writable) { // a node opened to read only shows no LEDs
            out[count++] = frame_end();
            if (!write_events(node.fd, out, count))
                tell_write_failure(capture, shown_device(node).c_str());
        }
    }
}
