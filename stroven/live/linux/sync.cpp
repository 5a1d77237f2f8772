#include "live/live_sync.h"

#include <pthread.h>

#include <new>

struct LiveSync {
    pthread_mutex_t lock;
};

LiveSync *create_live_sync()
{
    LiveSync *sync = new (std::nothrow) LiveSync;
    if (sync == nullptr)
        return nullptr;
    pthread_mutex_init(&sync->lock, nullptr);
    return sync;
}

void destroy_live_sync(LiveSync *sync)
{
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
