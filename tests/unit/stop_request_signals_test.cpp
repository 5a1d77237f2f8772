#include "stop_request.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t former_calls = 0;

void former_handler(int)
{
    former_calls = former_calls + 1;
}

void (*disposition(int signal))(int)
{
    struct sigaction now = {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

// One test: the request flag lives for the whole process.
TEST(StopRequest, NotesTheFirstSignalHandsItOnAndLeavesTheSecondToTheSystem)
{
    std::signal(SIGTERM, former_handler); // a capture library's own, say
    std::signal(SIGHUP, SIG_IGN);         // as nohup leaves it
    watch_stop_requests("");
    EXPECT_FALSE(stop_requested());

    std::raise(SIGTERM);
    EXPECT_TRUE(stop_requested());
    EXPECT_EQ(former_calls, 1);
    EXPECT_EQ(disposition(SIGTERM), SIG_DFL); // a second one ends the process
    EXPECT_EQ(disposition(SIGHUP), SIG_IGN);
    EXPECT_NE(disposition(SIGINT), SIG_DFL);
    EXPECT_EQ(disposition(SIGPIPE), SIG_IGN);
}

} // namespace
