#include "live/live_sync.h"

#include <pthread.h>

#include <new>

struct LiveSync {
    pthread_mutex_t lock;
    pthread_mutex_t wake_lock;
    pthread_cond_t woken;
    bool wake_given;
};

LiveSync *create_live_sync()
{
    LiveSync *sync = new (std::nothrow) LiveSync;
    if (sync == nullptr)
        return nullptr;
    pthread_mutex_init(&sync->lock, nullptr);
    pthread_mutex_init(&sync->wake_lock, nullptr);
    pthread_cond_init(&sync->woken, nullptr);
    sync->wake_given = false;
    return sync;
}

void destroy_live_sync(LiveSync *sync)
{
    pthread_cond_destroy(&sync->woken);
    pthread_mutex_destroy(&sync->wake_lock);
    pthread_mutex_destroy(&sync->lock);
    delete sync;
}

void lock_live(LiveSync &sync)
{
    pthread_mutex_lock(&sync.lock);
}

void unlock_live(LiveSync &sync)
{
    pthread_mutex_unlock(&sync.lock);
}

void wake_live(LiveSync &sync)
{
    pthread_mutex_lock(&sync.wake_lock);
    sync.wake_given = true;
    pthread_mutex_unlock(&sync.wake_lock);
    // Signalled after the unlock: the woken thread must not find the lock
    // still held and sleep again at once.
    pthread_cond_signal(&sync.woken);
}

void sleep_live(LiveSync &sync)
{
    pthread_mutex_lock(&sync.wake_lock);
    while (!sync.wake_given)
        pthread_cond_wait(&sync.woken, &sync.wake_lock);
    sync.wake_given = false;
    pthread_mutex_unlock(&sync.wake_lock);
}
