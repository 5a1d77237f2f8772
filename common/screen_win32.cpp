#include "screen.h"

#include <windows.h>

int32_t query_screen_width()
{
    return GetSystemMetrics(SM_CXSCREEN);
}

int32_t query_screen_height()
{
    return GetSystemMetrics(SM_CYSCREEN);
}
