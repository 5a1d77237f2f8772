// Stop requests on Linux: the signals set a flag, the one thing a signal
// handler may safely do here, and are handed on to a handler that was there
// before (a capture library's own), so both see them. A signal that was
// ignored at start (a background job's SIGINT) stays ignored. Writes to a
// closed pipe fail with an error the program handles instead of killing it
// with SIGPIPE.
#include "stop_request.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
const int STOP_SIGNAL_COUNT = sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0];

volatile std::sig_atomic_t requested = 0;
struct sigaction former[STOP_SIGNAL_COUNT];
const char *request_notice = "";
std::size_t request_notice_length = 0;

void note_request(int signal, siginfo_t *info, void *context)
{
    if (!requested && write(STDERR_FILENO, request_notice, request_notice_length) < 0) {
        // nowhere to say it: the request stands all the same
    }
    requested = 1;
    for (int i = 0; i < STOP_SIGNAL_COUNT; ++i) {
        if (STOP_SIGNALS[i] != signal)
            continue;
        const struct sigaction &before = former[i];
        if (before.sa_flags & SA_SIGINFO)
            before.sa_sigaction(signal, info, context);
        else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN)
            before.sa_handler(signal);
    }
}

} // namespace

void watch_stop_requests(const char *notice)
{
    request_notice = notice;
    request_notice_length = std::strlen(notice);
    struct sigaction action = {};
    action.sa_sigaction = note_request;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART, so a wait in the library may wake early; the second
    // signal of a kind takes the default action and ends the process.
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    for (int i = 0; i < STOP_SIGNAL_COUNT; ++i) {
        sigaction(STOP_SIGNALS[i], nullptr, &former[i]);
        if (!(former[i].sa_flags & SA_SIGINFO) && former[i].sa_handler == SIG_IGN)
            continue;
        sigaction(STOP_SIGNALS[i], &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

bool stop_requested()
{
    return requested != 0;
}

void note_capture_closed()
{
}
