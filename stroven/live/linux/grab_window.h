#ifndef STROVEN_LIVE_LINUX_GRAB_WINDOW_H
#define STROVEN_LIVE_LINUX_GRAB_WINDOW_H

// The moment a grab takes hold. What a device reports before it reaches
// the system; what it reports after reaches only the library. The events a
// device reported since it was last read all wait in its buffer, each
// stamped with its time (CLOCK_MONOTONIC). A second descriptor of the
// device, opened before the grab and never grabbing (the witness), holds
// just what reached the system: the last of its events marks where the
// grabbing descriptor's own events become the library's. The time taken
// after the grab could not: the thread may be held up between the grab
// and the clock while the device reports what only the library then has.

#include <linux/input.h>

#include <cstddef>
#include <ctime>

bool stamped_before(const input_event &event, const timespec &time);

// Where what reached the system ends: events stamped before `last_us`,
// and the first `at_last` of those stamped at it (one frame's events share
// a stamp). `last_us` is -1 while none reached it.
struct GrabMark {
    long long last_us;
    std::size_t at_last;
    bool lost; // the witness lost events (SYN_DROPPED): where they end is unknown
};

// The mark of a witness that has read nothing yet.
GrabMark no_events_witnessed();

// Where no witness could be had: all stamped before the time reached the system.
GrabMark mark_at_time(const timespec &time);

// Moves the mark past events the witness read, in the order it read them.
void witness_events(GrabMark &mark, const input_event *events, std::size_t count);

// The time from which a grabbed device's events are the library's.
timespec time_of_mark(const GrabMark &mark);

// What the events read from a device just grabbed tell, in the order the
// device gave them, up to the first one past the mark.
struct GrabWindow {
    std::size_t before; // how many events reached the system too
    bool key_left_down; // a key or button they pressed is still down at the system
};

// `keys_down` holds what the system saw down when the events begin (none,
// for a device whose keys were all up before the grab was asked for); the
// keys the events press and release are folded into it. A lost event
// (SYN_DROPPED), here or at the witness, leaves it unknown: it counts as a
// key left down. The mark is used up as the events reach it, so that the
// events may come in several parts.
GrabWindow read_grab_window(const input_event *events, std::size_t count, GrabMark &mark, unsigned char *keys_down);

#endif
