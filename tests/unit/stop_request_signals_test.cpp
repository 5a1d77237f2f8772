#include "stop_request.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

volatile std::sig_atomic_t former_calls = 0;
volatile std::sig_atomic_t front_calls = 0;
struct sigaction behind_front;

void former_handler(int)
{
    former_calls = former_calls + 1;
}

// Stands for a capture library's handler, put in front of the program's
// once its context is made, that hands each signal on.
void front_handler(int signal, siginfo_t *info, void *context)
{
    front_calls = front_calls + 1;
    behind_front.sa_sigaction(signal, info, context);
}

void put_in_front(int signal)
{
    struct sigaction front = {};
    sigemptyset(&front.sa_mask);
    front.sa_flags = SA_SIGINFO;
    front.sa_sigaction = front_handler;
    sigaction(signal, &front, &behind_front);
}

void (*disposition(int signal))(int)
{
    struct sigaction now = {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

// Each in a process of its own: the request flag lives for the whole
// process. (Death tests run before the others.)
TEST(StopRequestDeathTest, ASecondSignalOfAKindEndsTheProcessAlsoBehindALibrarysHandler)
{
    EXPECT_EXIT(
        {
            watch_stop_requests("");
            put_in_front(SIGINT);
            std::raise(SIGINT);
            if (!stop_requested() || front_calls != 1)
                std::_Exit(3);
            std::raise(SIGTERM); // another kind: still only a request
            std::raise(SIGINT);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

// A hangup is handed on as SIGTERM, which a live capture ends on (it never
// sees the hangup itself); that SIGTERM is no request of its own, so a
// real one after it still only asks.
TEST(StopRequestDeathTest, AHangupIsHandedOnAsTerm)
{
    EXPECT_EXIT(
        {
            watch_stop_requests("");
            put_in_front(SIGTERM);
            std::raise(SIGHUP);
            if (!stop_requested() || front_calls != 1)
                std::_Exit(3);
            std::raise(SIGTERM);
            std::_Exit(front_calls == 2 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(StopRequest, NotesTheFirstSignalAndHandsItOnAnIgnoredOneStaysIgnored)
{
    std::signal(SIGTERM, former_handler); // a handler there before
    std::signal(SIGHUP, SIG_IGN);         // as nohup leaves it
    watch_stop_requests("");
    EXPECT_FALSE(stop_requested());

    std::raise(SIGTERM);
    EXPECT_TRUE(stop_requested());
    EXPECT_EQ(former_calls, 1);
    EXPECT_EQ(disposition(SIGHUP), SIG_IGN);
    EXPECT_NE(disposition(SIGINT), SIG_DFL);
    EXPECT_EQ(disposition(SIGPIPE), SIG_IGN);
}

} // namespace
