// Stop requests on Linux: the signals set a flag, the one thing a signal
// handler may safely do here, and are handed on to a handler that was there
// before, so both see them. A capture library may put a handler of its own
// in front that hands them on to this one in turn (the live capture does,
// for SIGINT and SIGTERM, and ends its capture, which wakes the loop). A
// hangup is raised once more as SIGTERM, the request such a library ends
// on: the loop waits inside the library, which a hangup alone would not
// wake. A second signal of a kind ends the process as its default does,
// whichever handler is in front. A signal that was ignored at start (a
// background job's SIGINT) stays ignored. Writes to a closed pipe fail with
// an error the program handles instead of killing it with SIGPIPE.
#include "stop_request.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
const int STOP_SIGNAL_COUNT = sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0];

volatile std::sig_atomic_t requested = 0;
volatile std::sig_atomic_t seen[STOP_SIGNAL_COUNT];
// Set while a hangup is raised again as SIGTERM: that one is no request of
// its own.
volatile std::sig_atomic_t handing_on = 0;
struct sigaction former[STOP_SIGNAL_COUNT];
const char *request_notice = "";
std::size_t request_notice_length = 0;

int slot_of(int signal)
{
    for (int i = 0; i < STOP_SIGNAL_COUNT; ++i) {
        if (STOP_SIGNALS[i] == signal)
            return i;
    }
    return -1;
}

// The signal is blocked while its handler runs: raised again, it takes its
// default action once the handler returns.
void end_as_default(int signal)
{
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    raise(signal);
}

void note_request(int signal, siginfo_t *info, void *context)
{
    int slot = slot_of(signal);
    if (slot < 0)
        return;
    bool own = !handing_on;
    if (own) {
        if (seen[slot]) {
            end_as_default(signal);
            return;
        }
        seen[slot] = 1;
        if (!requested && write(STDERR_FILENO, request_notice, request_notice_length) < 0) {
            // nowhere to say it: the request stands all the same
        }
        requested = 1;
    }
    const struct sigaction &before = former[slot];
    if (before.sa_flags & SA_SIGINFO)
        before.sa_sigaction(signal, info, context);
    else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN)
        before.sa_handler(signal);
    if (own && signal == SIGHUP) {
        handing_on = 1;
        raise(SIGTERM); // handled before raise returns: SIGTERM is not blocked here
        handing_on = 0;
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
    // No SA_RESTART, so a wait in the library may wake early.
    action.sa_flags = SA_SIGINFO;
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
