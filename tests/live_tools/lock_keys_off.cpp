// lock_keys_off: puts the desktop's Caps Lock and Num Lock off before a live
// case types into a real receiver, so that the desktop agrees with the
// receivers' X keymap, in which neither key locks anything.
//
// An earlier case can leave a lock on: lockswap sends Caps Lock for Esc.
// Wine matches an application's lock state to the X server's before each
// key, but a window just opened starts with every lock off in its own copy
// of the key state and takes the desktop's only as keys change there, so a
// Caps Lock left on shows as capitals in the text typed into it.
//   lock_keys_off
// It tells each lock it found on. Exit code 0 once both are off, 1 when one
// would not go off.

#include <windows.h>

#include <cstdio>

namespace {

const DWORD LIMIT_MS = 2000;
const DWORD POLL_MS = 10;

struct LockKey {
    WORD virtual_key;
    WORD scan_code;
    DWORD flags;
    const char *name;
};

const LockKey LOCK_KEYS[] = {
    {VK_CAPITAL, 0x3A, 0, "Caps Lock"},
    {VK_NUMLOCK, 0x45, KEYEVENTF_EXTENDEDKEY, "Num Lock"},
};

void send_key(const LockKey &key, bool up)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key.virtual_key;
    input.ki.wScan = key.scan_code;
    input.ki.dwFlags = key.flags | (up ? KEYEVENTF_KEYUP : 0);
    SendInput(1, &input, sizeof input);
}

// Waits until GetKeyState has (state & mask) == wanted.
bool await_state(const LockKey &key, SHORT mask, SHORT wanted)
{
    DWORD start = GetTickCount();
    while ((GetKeyState(key.virtual_key) & mask) != wanted) {
        if (GetTickCount() - start >= LIMIT_MS)
            return false;
        Sleep(POLL_MS);
    }
    return true;
}

// One press and release, seen through: afterwards GetKeyState tells the
// desktop's own state of the key.
bool press_and_release(const LockKey &key)
{
    const SHORT DOWN = static_cast<SHORT>(0x8000);
    send_key(key, false);
    if (!await_state(key, DOWN, DOWN))
        return false;
    send_key(key, true);
    return await_state(key, DOWN, 0);
}

// A new thread's copy of the key state starts with every lock off, and
// GetKeyState brings a key's copy up to the desktop's only once the key
// changes there. So the key is pressed once to learn where the desktop
// stands, and again when that left the lock on.
bool put_off(const LockKey &key)
{
    if (!press_and_release(key))
        return false;
    if ((GetKeyState(key.virtual_key) & 1) == 0) {
        std::printf("lock_keys_off: %s was on\n", key.name);
        return true;
    }
    if (!press_and_release(key))
        return false;
    return (GetKeyState(key.virtual_key) & 1) == 0;
}

} // namespace

int main()
{
    // A message queue of its own, so that GetKeyState has a copy to bring up.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    int status = 0;
    for (const LockKey &key : LOCK_KEYS) {
        if (!put_off(key)) {
            std::fprintf(stderr, "lock_keys_off: %s stays on\n", key.name);
            status = 1;
        }
    }
    return status;
}
