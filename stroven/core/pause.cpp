#include "core/pause.h"

#include "core/file_access.h"

#include <chrono>

#ifdef _WIN32
#include <windows.h>

void pause_milliseconds(unsigned int milliseconds)
{
    Sleep(milliseconds);
}
#else
#include <time.h>

void pause_milliseconds(unsigned int milliseconds)
{
    timespec delay = {static_cast<time_t>(milliseconds / 1000),
                      static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&delay, nullptr);
}
#endif

namespace {
const unsigned int PATH_POLL_MS = 10;
}

bool wait_for_path(const char *path, unsigned int limit_ms)
{
    const auto start = std::chrono::steady_clock::now();
    while (!path_exists(path)) {
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(limit_ms))
            return false;
        pause_milliseconds(PATH_POLL_MS);
    }
    return true;
}
