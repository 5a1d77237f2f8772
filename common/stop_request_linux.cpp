// Stop requests on Linux: the signals only set a flag, the one thing a
// signal handler may safely do here. Writes to a closed pipe fail with an
// error the program handles instead of killing it with SIGPIPE.
#include "stop_request.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t requested = 0;

void note_request(int)
{
    requested = 1;
}

} // namespace

void watch_stop_requests()
{
    struct sigaction action = {};
    action.sa_handler = note_request;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART, so a wait in the library may wake early; the second
    // signal of a kind takes the default action and ends the process.
    action.sa_flags = SA_RESETHAND;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int signal : signals)
        sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool stop_requested()
{
    return requested != 0;
}

void note_capture_closed()
{
}
