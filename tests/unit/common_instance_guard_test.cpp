// The single-copy guard on Linux: one holder at a time, machine-wide, and
// free again once the holder closes it or its process dies.
#include "instance_guard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A name of its own, so that a lockswap running beside the tests is left
// alone and runs of the tests do not meet.
std::string test_guid()
{
    return "guard-test-" + std::to_string(getpid());
}

} // namespace

TEST(InstanceGuard, OneHolderAtATimeAndFreeAgainAfterClose)
{
    std::string guid = test_guid();
    InstanceHandle first = create_instance_mutex(guid.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(create_instance_mutex(guid.c_str()), nullptr);
    InstanceHandle other = create_instance_mutex((guid + "-other").c_str());
    EXPECT_NE(other, nullptr) << "another name is another marker";
    close_instance_mutex(other);
    close_instance_mutex(first);

    InstanceHandle again = create_instance_mutex(guid.c_str());
    EXPECT_NE(again, nullptr);
    close_instance_mutex(again);
}

TEST(InstanceGuard, FreeAgainOnceTheHoldingProcessIsKilled)
{
    std::string guid = test_guid();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        char held = create_instance_mutex(guid.c_str()) != nullptr ? 'y' : 'n';
        if (write(ready[1], &held, 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    EXPECT_EQ(held, 'y');
    EXPECT_EQ(create_instance_mutex(guid.c_str()), nullptr) << "held by another process";

    kill(holder, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    InstanceHandle after = create_instance_mutex(guid.c_str());
    EXPECT_NE(after, nullptr);
    close_instance_mutex(after);
}

TEST(InstanceGuard, RefusesAGuidTooLongToName)
{
    EXPECT_EQ(create_instance_mutex(std::string(300, 'A').c_str()), nullptr);
    // Short enough to name, too long for a socket address: refused, not cut.
    EXPECT_EQ(create_instance_mutex(std::string(120, 'A').c_str()), nullptr);
    EXPECT_EQ(create_instance_mutex(nullptr), nullptr);
}
