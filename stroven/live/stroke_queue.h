#ifndef STROVEN_STROKE_QUEUE_H
#define STROVEN_STROKE_QUEUE_H

// The bounded queue of diverted strokes that a live capture holds for the
// program. Fixed storage: pushing and popping never allocate. It takes no
// lock of its own; the live backend guards it.

#include "core/devices.h"

#include <cstddef>

// Room for a burst of fast typing, yet small enough that a program that has
// stopped receiving gives the keyboard back within a few seconds of typing:
// once the queue holds this many strokes, further strokes reach the system.
const std::size_t STROKE_QUEUE_BOUND = 256;
static_assert(STROKE_QUEUE_BOUND >= 64 && STROKE_QUEUE_BOUND <= 1024, "a burst fits; a stuck program lets go soon");

// Beyond the bound, as much room again, kept for the releases of keys whose
// presses are queued: such a release must follow its press into the queue
// even when the queue is full (see diversion.h).
const std::size_t STROKE_QUEUE_ROOM = 2 * STROKE_QUEUE_BOUND;

struct StrokeQueue {
    DeviceStroke items[STROKE_QUEUE_ROOM];
    std::size_t head;  // index of the oldest stroke
    std::size_t count;
};

void clear_queue(StrokeQueue &queue);

// Appends a stroke; false (and nothing changes) when the queue holds
// STROKE_QUEUE_BOUND strokes already.
bool push_stroke(StrokeQueue &queue, const DeviceStroke &stroke);

// Appends a stroke into the room kept beyond the bound; false only when the
// whole room is taken.
bool push_reserved_stroke(StrokeQueue &queue, const DeviceStroke &stroke);

// The oldest stroke, without taking it; null when the queue is empty.
const DeviceStroke *oldest_stroke(const StrokeQueue &queue);

// Takes the oldest stroke away; false when the queue is empty.
bool pop_stroke(StrokeQueue &queue, DeviceStroke &stroke);

#endif
