#ifndef STROVEN_SYNC_WAKE_H
#define STROVEN_SYNC_WAKE_H

// The Windows program's thread sleeps while it waits for a stroke, and the
// hook thread wakes it (live/windows/sync.cpp).

#include "live/live_sync.h"

// Wakes the thread in sleep_live, or the next one to call it: a wake-up
// given while nobody sleeps is kept, and one sleep takes it.
void wake_live(LiveSync &sync);
// Called without the lock: blocks until woken.
void sleep_live(LiveSync &sync);

#endif
