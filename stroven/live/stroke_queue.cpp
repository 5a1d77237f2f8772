#include "live/stroke_queue.h"

namespace {

bool push_within(StrokeQueue &queue, const DeviceStroke &stroke, std::size_t limit)
{
    if (queue.count >= limit)
        return false;
    queue.items[(queue.head + queue.count) % STROKE_QUEUE_ROOM] = stroke;
    ++queue.count;
    return true;
}

} // namespace

void clear_queue(StrokeQueue &queue)
{
    queue.head = 0;
    queue.count = 0;
}

bool push_stroke(StrokeQueue &queue, const DeviceStroke &stroke)
{
    return push_within(queue, stroke, STROKE_QUEUE_BOUND);
}

bool push_reserved_stroke(StrokeQueue &queue, const DeviceStroke &stroke)
{
    return push_within(queue, stroke, STROKE_QUEUE_ROOM);
}

const DeviceStroke *oldest_stroke(const StrokeQueue &queue)
{
    return queue.count == 0 ? nullptr : &queue.items[queue.head];
}

bool pop_stroke(StrokeQueue &queue, DeviceStroke &stroke)
{
    if (queue.count == 0)
        return false;
    stroke = queue.items[queue.head];
    queue.head = (queue.head + 1) % STROKE_QUEUE_ROOM;
    --queue.count;
    return true;
}
