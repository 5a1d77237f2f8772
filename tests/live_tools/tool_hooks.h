#ifndef LIVE_TOOLS_TOOL_HOOKS_H
#define LIVE_TOOLS_TOOL_HOOKS_H

// What the live tests' Windows tools share: low-level hooks on a thread of
// their own that pumps their messages, and waiting for the file through
// which the test runner says that the program is ready.

#include <windows.h>

struct ToolHooks {
    HANDLE thread;
    DWORD thread_id;
    HOOKPROC keyboard, mouse; // null: that kind is not hooked
    bool hooked;
};

// Installs the hooks given on a new thread; false when one could not be.
bool start_tool_hooks(ToolHooks &hooks, HOOKPROC keyboard, HOOKPROC mouse);
// Unhooks and ends the thread.
void stop_tool_hooks(ToolHooks &hooks);

// Waits until the file exists; false after limit_ms.
bool wait_for_file(const char *path, DWORD limit_ms);

#endif
