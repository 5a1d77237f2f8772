#include "live/windows/sync_wake.h"

#include <windows.h>

#include <new>

struct LiveSync {
    CRITICAL_SECTION lock;
    HANDLE woken; // auto-reset: one sleep takes one wake-up
};

LiveSync *create_live_sync()
{
    LiveSync *sync = new (std::nothrow) LiveSync;
    if (sync == nullptr)
        return nullptr;
    sync->woken = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (sync->woken == nullptr) {
        delete sync;
        return nullptr;
    }
    InitializeCriticalSection(&sync->lock);
    return sync;
}

void destroy_live_sync(LiveSync *sync)
{
    CloseHandle(sync->woken);
    DeleteCriticalSection(&sync->lock);
    delete sync;
}

void lock_live(LiveSync &sync)
{
    EnterCriticalSection(&sync.lock);
}

void unlock_live(LiveSync &sync)
{
    LeaveCriticalSection(&sync.lock);
}

void wake_live(LiveSync &sync)
{
    SetEvent(sync.woken);
}

void sleep_live(LiveSync &sync)
{
    WaitForSingleObject(sync.woken, INFINITE);
}
