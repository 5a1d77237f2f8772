// The platform layer on Windows: priority class and the single-copy mutex,
// each a thin call into Win32. The screen metrics live in screen_win32.cpp,
// console stop requests in stop_request_win32.cpp.
#include "instance_guard.h"
#include "instance_name.h"
#include "priority.h"

#include <windows.h>

void set_priority_high()
{
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
}

void set_priority_normal()
{
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
}

InstanceHandle create_instance_mutex(const char *guid)
{
    char name[INSTANCE_NAME_SIZE];
    if (!compose_instance_name(guid, name))
        return nullptr;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    DWORD error = GetLastError();
    // The handle of a mutex that already exists is not kept: the process
    // ends at once and the system closes it.
    if (error == ERROR_ALREADY_EXISTS)
        return nullptr;
    return mutex;
}

void close_instance_mutex(InstanceHandle handle)
{
    CloseHandle(handle);
}
