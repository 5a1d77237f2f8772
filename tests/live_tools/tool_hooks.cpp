#include "tool_hooks.h"

namespace {

struct Start {
    ToolHooks *hooks;
    HANDLE ready;
};

DWORD WINAPI hook_thread(void *argument)
{
    Start &start = *static_cast<Start *>(argument);
    ToolHooks &hooks = *start.hooks;
    MSG message;
    // The thread's message queue must exist before stop can post to it.
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    HMODULE module = GetModuleHandleW(nullptr);
    HHOOK keyboard = hooks.keyboard ? SetWindowsHookExW(WH_KEYBOARD_LL, hooks.keyboard, module, 0) : nullptr;
    HHOOK mouse = hooks.mouse ? SetWindowsHookExW(WH_MOUSE_LL, hooks.mouse, module, 0) : nullptr;
    hooks.hooked = (keyboard != nullptr) == (hooks.keyboard != nullptr) && (mouse != nullptr) == (hooks.mouse != nullptr);
    SetEvent(start.ready);
    if (hooks.hooked) {
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
    }
    if (keyboard != nullptr)
        UnhookWindowsHookEx(keyboard);
    if (mouse != nullptr)
        UnhookWindowsHookEx(mouse);
    return 0;
}

} // namespace

bool start_tool_hooks(ToolHooks &hooks, HOOKPROC keyboard, HOOKPROC mouse)
{
    hooks.keyboard = keyboard;
    hooks.mouse = mouse;
    hooks.hooked = false;
    Start start = {&hooks, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    hooks.thread = CreateThread(nullptr, 0, hook_thread, &start, 0, &hooks.thread_id);
    if (hooks.thread != nullptr)
        WaitForSingleObject(start.ready, INFINITE);
    CloseHandle(start.ready);
    return hooks.hooked;
}

void stop_tool_hooks(ToolHooks &hooks)
{
    if (hooks.thread == nullptr)
        return;
    PostThreadMessageW(hooks.thread_id, WM_QUIT, 0, 0);
    WaitForSingleObject(hooks.thread, INFINITE);
    CloseHandle(hooks.thread);
    hooks.thread = nullptr;
}
