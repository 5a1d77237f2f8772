#include "stroke_queue.h"

void clear_queue(StrokeQueue &queue)
{
    queue.head = 0;
    queue.count = 0;
}

bool push_stroke(StrokeQueue &queue, const DeviceStroke &stroke)
{
    if (queue.count == STROKE_QUEUE_BOUND)
        return false;
    queue.items[(queue.head + queue.count) % STROKE_QUEUE_BOUND] = stroke;
    ++queue.count;
    return true;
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
    queue.head = (queue.head + 1) % STROKE_QUEUE_BOUND;
    --queue.count;
    return true;
}
