#include "capture_signals.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <unistd.h>

namespace {

const int ENDING[] = {SIGTERM, SIGINT};
const int STOPPING[] = {SIGTSTP, SIGTTIN, SIGTTOU};
const int COUNT = 5;

std::atomic<int> wake{-1};
struct sigaction saved[COUNT];

void on_ending_signal(int)
{
    int fd = wake.load();
    if (fd >= 0) {
        uint64_t one = 1;
        ssize_t ignored = write(fd, &one, sizeof one); // async-signal-safe
        (void)ignored;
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
    action.sa_flags = SA_RESTART;
    int slot = 0;
    action.sa_handler = on_ending_signal;
    for (int signal : ENDING)
        sigaction(signal, &action, &saved[slot++]);
    action.sa_handler = SIG_IGN;
    for (int signal : STOPPING)
        sigaction(signal, &action, &saved[slot++]);
    return true;
}

void restore_capture_signals()
{
    int slot = 0;
    for (int signal : ENDING)
        sigaction(signal, &saved[slot++], nullptr);
    for (int signal : STOPPING)
        sigaction(signal, &saved[slot++], nullptr);
    static_assert(sizeof ENDING / sizeof ENDING[0] + sizeof STOPPING / sizeof STOPPING[0] == COUNT, "");
    wake.store(-1);
}
