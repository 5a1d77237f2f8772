#ifndef STROVEN_CURSOR_PLACEMENTS_H
#define STROVEN_CURSOR_PLACEMENTS_H

// Where the Windows live backend has put the cursor itself. Under Wine an absolute
// move sent while a low-level mouse hook is installed passes the hooks but
// leaves the display's pointer where it was, so the backend also places the
// cursor directly there; the display server then reports the move back as if
// the user had made it. The move sent itself carries the library's tag, and
// the hooks pass it as the library's own. The hooks
// use these records to tell such an echo from the user's own movement, and
// to measure the user's movement from where the library put the cursor.
// Fixed storage; no lock of its own (the backend guards it).

#include <cstddef>
#include <cstdint>

const std::size_t PLACEMENTS_KEPT = 64;
// An echo comes within this time of its placement, or not at all (the
// pointer was over no window of the system's).
const uint32_t ECHO_WINDOW_MS = 2000;
// Wine may hand on the echoes of two placements a moment apart in the other
// order, and the echo of one placement twice (the pointer's motion, then its
// entering the window): a placement whose echo, or a newer one's, has come
// still takes echoes for this long.
const uint32_t ECHO_GRACE_MS = 100;

struct Placement {
    int32_t x, y;
    uint32_t time_ms;
    bool taken;        // its echo, or a newer placement's, has come
    uint32_t taken_ms; // when
};

struct CursorPlacements {
    Placement kept[PLACEMENTS_KEPT]; // oldest first, from `first` on, in a ring
    std::size_t first, count;
    Placement latest;   // kept apart: its echo may have been taken already
    bool latest_unseen; // the hooks do not measure from the latest placement yet
};

void clear_placements(CursorPlacements &placements);

// The library has put the cursor at (x, y); the oldest record gives way when
// all are taken.
void note_placement(CursorPlacements &placements, int32_t x, int32_t y, uint32_t now_ms);

// Whether a move to (x, y), at `now_ms`, is the echo of a placement. A
// matching placement is taken together with every older one (the display
// server merges motion, so their echoes may never come) and forgotten
// ECHO_GRACE_MS later: after that a move there is the user's own. Placements
// older than ECHO_WINDOW_MS are forgotten as well.
bool take_echo(CursorPlacements &placements, int32_t x, int32_t y, uint32_t now_ms);

// The latest placement, when the library has put the cursor since the last
// call: the point the user's next movement starts from.
bool take_latest_placement(CursorPlacements &placements, int32_t &x, int32_t &y);

// The pixel of an absolute coordinate (0..65535 over `extent` pixels), the
// nearest to what the sender meant, held inside the screen.
int32_t absolute_to_pixel(int32_t absolute, int32_t extent);

#endif
