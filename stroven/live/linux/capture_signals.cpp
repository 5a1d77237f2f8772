#include "live/linux/capture_signals.h"

#include <atomic>
#include <csignal>
#include <sched.h>
#include <cstdint>
#include <unistd.h>

namespace {

const int ENDING[] = {SIGTERM, SIGINT};
const int STOPPING[] = {SIGTSTP, SIGTTIN, SIGTTOU};
const int ENDING_COUNT = sizeof ENDING / sizeof ENDING[0];
const int STOPPING_COUNT = sizeof STOPPING / sizeof STOPPING[0];

// The eventfd the handler writes to, -1 while no capture holds the signals,
// and how many handlers are between loading it and being done with it. The
// capture closes its eventfd after restore_capture_signals, which waits
// until no handler is inside: a handler that loaded the number before the
// capture let go must not write to it once it is closed (and maybe given to
// another file).
std::atomic<int> wake{-1};
std::atomic<int> handlers_inside{0};
// What each signal had before; written before the library's handler goes
// in, so the handler only ever reads a whole one.
struct sigaction ending_before[ENDING_COUNT];
bool ending_taken[ENDING_COUNT];
struct sigaction stopping_before[STOPPING_COUNT];

bool ignored(const struct sigaction &action)
{
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

void on_ending_signal(int signal, siginfo_t *info, void *context)
{
    handlers_inside.fetch_add(1);
    int fd = wake.load();
    if (fd >= 0) {
        uint64_t one = 1;
        ssize_t written = write(fd, &one, sizeof one); // async-signal-safe
        (void)written;
    }
    handlers_inside.fetch_sub(1); // the program's own handler, below, may take its time
    for (int slot = 0; slot < ENDING_COUNT; ++slot) {
        if (ENDING[slot] != signal)
            continue;
        const struct sigaction &before = ending_before[slot];
        if (before.sa_flags & SA_SIGINFO)
            before.sa_sigaction(signal, info, context);
        else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN)
            before.sa_handler(signal);
    }
}

} // namespace

bool take_capture_signals(int wake_fd)
{
    int none = -1;
    if (!wake.compare_exchange_strong(none, wake_fd))
        return false;
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    action.sa_sigaction = on_ending_signal;
    for (int slot = 0; slot < ENDING_COUNT; ++slot) {
        sigaction(ENDING[slot], nullptr, &ending_before[slot]);
        ending_taken[slot] = !ignored(ending_before[slot]);
        if (ending_taken[slot])
            sigaction(ENDING[slot], &action, nullptr);
    }
    struct sigaction ignore = {};
    sigemptyset(&ignore.sa_mask);
    ignore.sa_handler = SIG_IGN;
    for (int slot = 0; slot < STOPPING_COUNT; ++slot)
        sigaction(STOPPING[slot], &ignore, &stopping_before[slot]);
    return true;
}

void restore_capture_signals()
{
    for (int slot = 0; slot < ENDING_COUNT; ++slot) {
        if (ending_taken[slot])
            sigaction(ENDING[slot], &ending_before[slot], nullptr);
    }
    for (int slot = 0; slot < STOPPING_COUNT; ++slot)
        sigaction(STOPPING[slot], &stopping_before[slot], nullptr);
    wake.store(-1);
    // A handler that came in before the store may still write: wait for it
    // (a handler on this very thread has returned before this runs on).
    while (handlers_inside.load() != 0)
        sched_yield();
}
