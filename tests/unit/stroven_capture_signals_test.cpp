#include "capture_signals.h"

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

TEST(CaptureSignals, TermAndIntEndTheCaptureStopSignalsAreIgnoredAndAllComesBack)
{
    const int all[] = {SIGTERM, SIGINT, SIGTSTP, SIGTTIN, SIGTTOU};
    for (int signal : all)
        std::signal(signal, sentinel);
    int wake = eventfd(0, EFD_NONBLOCK);
    ASSERT_GE(wake, 0);

    ASSERT_TRUE(take_capture_signals(wake));
    EXPECT_FALSE(take_capture_signals(wake)) << "one capture at a time";
    for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU})
        EXPECT_EQ(handler_of(signal), SIG_IGN) << signal;
    raise(SIGTERM);
    raise(SIGINT);
    uint64_t count = 0;
    ASSERT_EQ(read(wake, &count, sizeof count), static_cast<ssize_t>(sizeof count));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(sentinel_calls, 0);

    restore_capture_signals();
    for (int signal : all)
        EXPECT_EQ(handler_of(signal), &sentinel) << signal;
    raise(SIGTERM);
    EXPECT_EQ(sentinel_calls, 1);
    EXPECT_TRUE(take_capture_signals(wake)) << "free again once restored";
    restore_capture_signals();
    for (int signal : all)
        std::signal(signal, SIG_DFL);
    close(wake);
}

} // namespace
