#ifndef STROVEN_LIVE_SYNC_H
#define STROVEN_LIVE_SYNC_H

// A lock and a wake-up between the thread that captures input and the
// program's thread: each platform has a file of its own behind this header.

struct LiveSync;

// Null when the system cannot give one.
LiveSync *create_live_sync();
void destroy_live_sync(LiveSync *sync);

void lock_live(LiveSync &sync);
void unlock_live(LiveSync &sync);

// Wakes the thread in sleep_live, or the next one to call it: a wake-up
// given while nobody sleeps is kept, and one sleep takes it.
void wake_live(LiveSync &sync);
// Called without the lock: blocks until woken.
void sleep_live(LiveSync &sync);

#endif
