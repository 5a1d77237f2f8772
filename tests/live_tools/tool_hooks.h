#ifndef LIVE_TOOLS_TOOL_HOOKS_H
#define LIVE_TOOLS_TOOL_HOOKS_H

// What the live tests' Windows tools share: low-level hooks on a thread of
// their own that pumps their messages. (They wait for the runner's ready
// file with the library's own wait_for_path, pause.h.)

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

#endif
