// When a stalled program has caught up: its thread waits in the library
// with nothing queued. Quiet at the system is no sign of it: a program
// taking strokes that send nothing (a held key's repeats) is busy, and on a
// loaded machine it may stay so for longer than any settling time.

#include "programs.h"

#include <chrono>
#include <fstream>
#include <sys/syscall.h>
#include <thread>

namespace {

const int CATCH_UP_LIMIT_MS = 60000;
// Seldom enough to leave the machine to the program and the recorder.
const int CHECK_EVERY_MS = 10;

// The program's thread that takes the strokes (its first) blocks in
// epoll_wait while the library holds none for it, and only then.
bool waits_with_none_queued(long pid)
{
    std::ifstream syscall_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/syscall");
    long number = -1;
    if (!(syscall_file >> number)) // "running", or gone
        return false;
#ifdef SYS_epoll_wait
    if (number == SYS_epoll_wait)
        return true;
#endif
#ifdef SYS_epoll_pwait2
    if (number == SYS_epoll_pwait2)
        return true;
#endif
    return number == SYS_epoll_pwait;
}

} // namespace

bool Programs::caught_up(const std::string &name, std::string &error)
{
    ProgramRun *run = running(name, error);
    if (run == nullptr)
        return false;
    auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(CATCH_UP_LIMIT_MS);
    while (!waits_with_none_queued(run->pid)) {
        if (std::chrono::steady_clock::now() > limit) {
            error = "run '" + name + "' did not catch up within " + std::to_string(CATCH_UP_LIMIT_MS / 1000) + " s";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(CHECK_EVERY_MS));
    }
    return true;
}
