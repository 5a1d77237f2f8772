#include "live/windows/cursor_placements.h"

namespace {

Placement &at(CursorPlacements &placements, std::size_t i)
{
    return placements.kept[(placements.first + i) % PLACEMENTS_KEPT];
}

// Tick counts wrap, and an event's time may lie a little before a time
// noted after it was made: compare signed ages.
bool older_than(uint32_t then_ms, uint32_t now_ms, uint32_t limit_ms)
{
    return static_cast<int32_t>(now_ms - then_ms) > static_cast<int32_t>(limit_ms);
}

// Past its echo window, or taken long enough ago that a move there is the
// user's own.
bool expired(const Placement &placement, uint32_t now_ms)
{
    return older_than(placement.time_ms, now_ms, ECHO_WINDOW_MS) ||
           (placement.taken && older_than(placement.taken_ms, now_ms, ECHO_GRACE_MS));
}

void forget_oldest(CursorPlacements &placements, std::size_t how_many)
{
    placements.first = (placements.first + how_many) % PLACEMENTS_KEPT;
    placements.count -= how_many;
}

} // namespace

void clear_placements(CursorPlacements &placements)
{
    placements.first = 0;
    placements.count = 0;
    placements.latest_unseen = false;
}

void note_placement(CursorPlacements &placements, int32_t x, int32_t y, uint32_t now_ms)
{
    if (placements.count == PLACEMENTS_KEPT)
        forget_oldest(placements, 1);
    placements.kept[(placements.first + placements.count) % PLACEMENTS_KEPT] = {x, y, now_ms, false, 0};
    ++placements.count;
    placements.latest = {x, y, now_ms, false, 0};
    placements.latest_unseen = true;
}

bool take_echo(CursorPlacements &placements, int32_t x, int32_t y, uint32_t now_ms)
{
    while (placements.count > 0 && expired(at(placements, 0), now_ms))
        forget_oldest(placements, 1);
    for (std::size_t i = 0; i < placements.count; ++i) {
        if (at(placements, i).x == x && at(placements, i).y == y) {
            // Taken: this one and every older one, for a short while yet.
            for (std::size_t j = 0; j <= i; ++j) {
                Placement &placement = at(placements, j);
                if (!placement.taken) {
                    placement.taken = true;
                    placement.taken_ms = now_ms;
                }
            }
            return true;
        }
    }
    return false;
}

bool take_latest_placement(CursorPlacements &placements, int32_t &x, int32_t &y)
{
    if (!placements.latest_unseen)
        return false;
    x = placements.latest.x;
    y = placements.latest.y;
    placements.latest_unseen = false;
    return true;
}

int32_t absolute_to_pixel(int32_t absolute, int32_t extent)
{
    if (extent <= 0)
        return 0;
    // Senders scale a pixel p to p * 65535 / extent, truncated: round back.
    int64_t pixel = (static_cast<int64_t>(absolute) * extent + 32767) / 65535;
    if (pixel < 0)
        return 0;
    if (pixel >= extent)
        return extent - 1;
    return static_cast<int32_t>(pixel);
}
