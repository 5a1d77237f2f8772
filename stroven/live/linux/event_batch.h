#ifndef STROVEN_EVENT_BATCH_H
#define STROVEN_EVENT_BATCH_H

// Events on their way to one device in one write, and the keys that device
// will hold down once they are written. The device's own record of its keys
// changes only when the write succeeds, so that a write that failed (a
// clone gone, a full buffer) is neither counted as sent nor leaves the
// record saying a key is down that the system never saw.

#include <linux/input.h>

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t BATCH_KEY_BYTES = KEY_MAX / 8 + 1;
// A frame of FRAME_ROOM events and its SYN_REPORT.
inline constexpr std::size_t BATCH_ROOM = 65;

struct EventBatch {
    int fd;                                // -1: none yet
    uint8_t *keys_down;                    // the device's record
    uint8_t keys_after[BATCH_KEY_BYTES];   // the record once the batch is written
    input_event events[BATCH_ROOM];
    std::size_t count;
    int strokes;                           // the strokes the events carry
};

// An empty batch for the device at `fd`, whose record is `keys_down`.
void start_batch(EventBatch &batch, int fd, uint8_t *keys_down);
// Room left for events.
inline std::size_t batch_room(const EventBatch &batch)
{
    return BATCH_ROOM - batch.count;
}
// Notes the last `count` events put in batch.events (past batch.count) in
// the keys the batch leaves, and takes them in.
void take_into_batch(EventBatch &batch, std::size_t count);

// Writes the events in one call (one frame, or several, reach the system
// whole); false when the device took them not all.
bool write_events(int fd, const input_event *events, std::size_t count);

// Writes the batch and empties it: true (its strokes delivered, the record
// now as the batch left it), or false and the record unchanged. An empty
// batch is written as a success.
bool flush_batch(EventBatch &batch);

#endif
