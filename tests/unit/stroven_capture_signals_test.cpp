#include "live/linux/capture_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t sentinel_calls = 0;
void sentinel(int)
{
    sentinel_calls = sentinel_calls + 1;
}

void (*handler_of(int signal))(int)
{
    struct sigaction current;
    sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

// How many times the capture was asked to end since the last look.
uint64_t wakes(int wake)
{
    uint64_t count = 0;
    return read(wake, &count, sizeof count) == static_cast<ssize_t>(sizeof count) ? count : 0;
}

class CaptureSignals : public ::testing::Test {
protected:
    void SetUp() override
    {
        wake = eventfd(0, EFD_NONBLOCK);
        ASSERT_GE(wake, 0);
        sentinel_calls = 0;
    }
    void TearDown() override
    {
        for (int signal : {SIGTERM, SIGINT, SIGTSTP, SIGTTIN, SIGTTOU})
            std::signal(signal, SIG_DFL);
        close(wake);
    }
    int wake = -1;
};

TEST_F(CaptureSignals, TermAndIntEndTheCaptureAndReachTheProgramsHandlerStopSignalsAreIgnored)
{
    const int all[] = {SIGTERM, SIGINT, SIGTSTP, SIGTTIN, SIGTTOU};
    for (int signal : all)
        std::signal(signal, sentinel);

    ASSERT_TRUE(take_capture_signals(wake));
    EXPECT_FALSE(take_capture_signals(wake)) << "one capture at a time";
    for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU})
        EXPECT_EQ(handler_of(signal), SIG_IGN) << signal;
    raise(SIGTERM);
    raise(SIGINT);
    EXPECT_EQ(wakes(wake), 2u);
    EXPECT_EQ(sentinel_calls, 2) << "the program's own handler sees them too";

    restore_capture_signals();
    for (int signal : all)
        EXPECT_EQ(handler_of(signal), &sentinel) << signal;
    raise(SIGTERM);
    EXPECT_EQ(sentinel_calls, 3);
    EXPECT_EQ(wakes(wake), 0u) << "a restored capture hears nothing";
    EXPECT_TRUE(take_capture_signals(wake)) << "free again once restored";
    restore_capture_signals();
}

// With no handler of the program's, the orderly end replaces the default
// (the process lives on); an ignored SIGINT (a background job's) stays
// ignored and ends nothing.
TEST_F(CaptureSignals, TheDefaultIsReplacedAnIgnoredSignalStaysIgnored)
{
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_IGN);
    ASSERT_TRUE(take_capture_signals(wake));
    EXPECT_EQ(handler_of(SIGINT), SIG_IGN);
    raise(SIGINT);
    EXPECT_EQ(wakes(wake), 0u);
    raise(SIGTERM);
    EXPECT_EQ(wakes(wake), 1u);

    restore_capture_signals();
    EXPECT_EQ(handler_of(SIGTERM), SIG_DFL);
    EXPECT_EQ(handler_of(SIGINT), SIG_IGN);
}

} // namespace
