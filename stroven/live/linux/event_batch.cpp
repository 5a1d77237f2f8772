#include "live/linux/event_batch.h"

#include "live/linux/evdev_strokes.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

void start_batch(EventBatch &batch, int fd, uint8_t *keys_down)
{
    batch.fd = fd;
    batch.keys_down = keys_down;
    if (keys_down != nullptr)
        std::memcpy(batch.keys_after, keys_down, BATCH_KEY_BYTES);
    else
        std::memset(batch.keys_after, 0, BATCH_KEY_BYTES);
    batch.count = 0;
    batch.strokes = 0;
}

void take_into_batch(EventBatch &batch, std::size_t count)
{
    for (std::size_t i = batch.count; i < batch.count + count; ++i)
        note_evdev_key_state(batch.keys_after, batch.events[i]);
    batch.count += count;
}

bool write_events(int fd, const input_event *events, std::size_t count)
{
    std::size_t size = count * sizeof(input_event);
    ssize_t written;
    do
        written = write(fd, events, size);
    while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(size);
}

bool flush_batch(EventBatch &batch)
{
    bool written = batch.count == 0 || write_events(batch.fd, batch.events, batch.count);
    if (written && batch.keys_down != nullptr)
        std::memcpy(batch.keys_down, batch.keys_after, BATCH_KEY_BYTES);
    else if (batch.keys_down != nullptr)
        std::memcpy(batch.keys_after, batch.keys_down, BATCH_KEY_BYTES);
    batch.count = 0;
    batch.strokes = 0;
    return written;
}
