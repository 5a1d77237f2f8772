#ifndef STROVEN_LIVE_SYNC_H
#define STROVEN_LIVE_SYNC_H

// The lock between the thread that captures input and the program's thread:
// each platform has a file of its own behind this header. Windows also wakes
// the program's thread through it (live/windows/sync_wake.h); on Linux the
// program's thread reads the devices itself while it waits, so it needs no
// wake-up.

struct LiveSync;

// Null when the system cannot give one.
LiveSync *create_live_sync();
void destroy_live_sync(LiveSync *sync);

void lock_live(LiveSync &sync);
void unlock_live(LiveSync &sync);

#endif
