// stop_lockswap: ends the lockswap that runs on this desktop, in order, the
// way the installer ends the programs it replaces. lockswap has no window and
// no key that ends it; closing the capture library's hidden window makes the
// next receive return 0, so lockswap leaves its loop, releases what its sends
// hold down and unhooks. One that has not ended within 10 s is stopped
// outright. Windowless, silent: exit code 0 once no lockswap is left (also
// when none ran), 1 when one could not be stopped.
#include "capture_window.h"

#include <windows.h>
#include <psapi.h>
#include <wchar.h>

namespace {

const wchar_t PROGRAM[] = L"lockswap.exe";
const DWORD CLOSE_TIMEOUT_MS = 5000;
const DWORD END_WAIT_MS = 10000;
// A bound against a window that comes back however often it is closed.
const int MOST_CLOSES = 50;

// Whether a process's file, by its full path, is lockswap.exe.
bool is_lockswap(const wchar_t *path)
{
    const wchar_t *name = wcsrchr(path, L'\\');
    return _wcsicmp(name != nullptr ? name + 1 : path, PROGRAM) == 0;
}

// What became of one capture window's process.
enum class Outcome { NOT_LOCKSWAP, ENDED, NOT_STOPPED };

Outcome end_in_order(HWND window)
{
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE | PROCESS_TERMINATE,
                                 FALSE, process_id);
    if (process == nullptr)
        return Outcome::NOT_LOCKSWAP; // another user's, or gone already
    wchar_t path[MAX_PATH] = L"";
    Outcome outcome = Outcome::NOT_LOCKSWAP;
    if (GetModuleFileNameExW(process, nullptr, path, MAX_PATH) != 0 && is_lockswap(path)) {
        DWORD_PTR unused = 0;
        SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, CLOSE_TIMEOUT_MS, &unused);
        outcome = Outcome::ENDED;
        if (WaitForSingleObject(process, END_WAIT_MS) != WAIT_OBJECT_0) {
            TerminateProcess(process, 1);
            if (WaitForSingleObject(process, END_WAIT_MS) != WAIT_OBJECT_0)
                outcome = Outcome::NOT_STOPPED;
        }
    }
    CloseHandle(process);
    return outcome;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    HWND after = nullptr;
    for (int closes = 0; closes < MOST_CLOSES;) {
        HWND window = FindWindowExW(nullptr, after, CAPTURE_WINDOW_CLASS, nullptr);
        if (window == nullptr)
            return 0;
        switch (end_in_order(window)) {
        case Outcome::NOT_LOCKSWAP:
            after = window;
            break;
        case Outcome::ENDED:
            closes++;
            after = nullptr; // the window is gone: look again from the first
            break;
        case Outcome::NOT_STOPPED:
            return 1;
        }
    }
    return 1;
}
