#ifndef STROVEN_LIVE_LINUX_GRAB_WINDOW_H
#define STROVEN_LIVE_LINUX_GRAB_WINDOW_H

// The moment a grab takes hold. What a device reports before it reaches
// the system; what it reports after reaches only the library. The events a
// device reported since it was last read all wait in its buffer, each
// stamped with its time (CLOCK_MONOTONIC), so the library tells the two
// apart by their stamps.

#include <linux/input.h>

#include <cstddef>
#include <ctime>

bool stamped_before(const input_event &event, const timespec &time);

// What the events read from a device just grabbed tell, in the order the
// device gave them, up to the first one stamped at the grab or after it.
struct GrabWindow {
    std::size_t before; // how many events are stamped before the grab: they reached the system
    bool key_left_down; // a key or button they pressed is still down at the system
};

// `keys_down` holds what the system saw down when the events begin (none,
// for a device whose keys were all up before the grab was asked for); the
// keys the events press and release are folded into it. A lost event
// (SYN_DROPPED) leaves it unknown: it counts as a key left down.
GrabWindow read_grab_window(const input_event *events, std::size_t count, const timespec &grab_time,
                            unsigned char *keys_down);

#endif
