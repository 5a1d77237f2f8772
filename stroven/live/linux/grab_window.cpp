#include "live/linux/grab_window.h"

#include "live/linux/evdev_strokes.h"

bool stamped_before(const input_event &event, const timespec &time)
{
    long long event_us = static_cast<long long>(event.input_event_sec) * 1000000 + event.input_event_usec;
    long long time_us = static_cast<long long>(time.tv_sec) * 1000000 + time.tv_nsec / 1000;
    return event_us < time_us;
}

GrabWindow read_grab_window(const input_event *events, std::size_t count, const timespec &grab_time,
                            unsigned char *keys_down)
{
    GrabWindow window = {0, false};
    bool lost = false;
    for (; window.before < count && stamped_before(events[window.before], grab_time); ++window.before) {
        const input_event &event = events[window.before];
        lost = lost || (event.type == EV_SYN && event.code == SYN_DROPPED);
        note_evdev_key_state(keys_down, event);
    }
    window.key_left_down = lost;
    for (std::size_t byte = 0; byte <= KEY_MAX / 8; ++byte)
        window.key_left_down = window.key_left_down || keys_down[byte] != 0;
    return window;
}
