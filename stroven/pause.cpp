#include "pause.h"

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
