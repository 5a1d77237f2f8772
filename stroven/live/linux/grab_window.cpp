#include "live/linux/grab_window.h"

#include "live/linux/evdev_strokes.h"

#include <cstdint>

namespace {

long long stamp_us(const input_event &event)
{
    return static_cast<long long>(event.input_event_sec) * 1000000 + event.input_event_usec;
}

long long time_us(const timespec &time)
{
    return static_cast<long long>(time.tv_sec) * 1000000 + time.tv_nsec / 1000;
}

bool is_lost_events(const input_event &event)
{
    return event.type == EV_SYN && event.code == SYN_DROPPED;
}

// Whether the event reached the system, using up the mark's count at its stamp.
bool reached_system(const input_event &event, GrabMark &mark)
{
    long long stamp = stamp_us(event);
    if (stamp < mark.last_us)
        return true;
    if (stamp > mark.last_us || mark.at_last == 0)
        return false;
    --mark.at_last;
    return true;
}

} // namespace

bool stamped_before(const input_event &event, const timespec &time)
{
    return stamp_us(event) < time_us(time);
}

GrabMark no_events_witnessed()
{
    return GrabMark{-1, 0, false};
}

GrabMark mark_at_time(const timespec &time)
{
    return GrabMark{time_us(time) - 1, SIZE_MAX, false};
}

void witness_events(GrabMark &mark, const input_event *events, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (is_lost_events(events[i])) {
            mark.lost = true;
            continue;
        }
        long long stamp = stamp_us(events[i]);
        mark.at_last = stamp == mark.last_us ? mark.at_last + 1 : 1;
        mark.last_us = stamp;
    }
}

timespec time_of_mark(const GrabMark &mark)
{
    if (mark.last_us < 0)
        return timespec{0, 0};
    return timespec{static_cast<time_t>(mark.last_us / 1000000), static_cast<long>(mark.last_us % 1000000) * 1000};
}

GrabWindow read_grab_window(const input_event *events, std::size_t count, GrabMark &mark, unsigned char *keys_down)
{
    GrabWindow window = {0, false};
    bool lost = mark.lost;
    for (; window.before < count && reached_system(events[window.before], mark); ++window.before) {
        const input_event &event = events[window.before];
        lost = lost || is_lost_events(event);
        note_evdev_key_state(keys_down, event);
    }
    window.key_left_down = lost;
    for (std::size_t byte = 0; byte <= KEY_MAX / 8; ++byte)
        window.key_left_down = window.key_left_down || keys_down[byte] != 0;
    return window;
}
