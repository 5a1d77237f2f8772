#include "script/transcript.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::string scratch_path(const char *name)
{
    return ::testing::TempDir() + "stroven_transcript_" + std::to_string(getpid()) + "_" + name;
}

// Two contexts (or two programs) given one transcript: every line of both
// arrives whole, none overwrites another.
TEST(Transcript, TwoWritersOnOneFileLoseNoLine)
{
    const std::string path = scratch_path("shared");
    std::remove(path.c_str());
    const int lines_each = 2000;
    auto writer = [&](char name) {
        Transcript transcript = open_transcript_at(path.c_str(), nullptr);
        for (int i = 0; i < lines_each; ++i)
            write_transcript_line(transcript, std::string(1, name) + " line " + std::to_string(i) +
                                                  " of a transcript, long enough to be torn");
        close_transcript(transcript);
    };
    std::thread first(writer, 'a'), second(writer, 'b');
    first.join();
    second.join();

    std::ifstream in(path);
    std::set<std::string> seen;
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        seen.insert(line);
    }
    EXPECT_EQ(count, 2 * lines_each);
    for (char name : {'a', 'b'})
        for (int i = 0; i < lines_each; i += 499)
            EXPECT_EQ(seen.count(std::string(1, name) + " line " + std::to_string(i) +
                                 " of a transcript, long enough to be torn"), 1u);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(2 * lines_each));
    std::remove(path.c_str());
}

// A transcript whose writes fail (here: past the file-size limit, as on a
// full disk) says so once, not once a line.
TEST(Transcript, AFailedWriteIsReportedOnce)
{
    const std::string path = scratch_path("limited");
    std::remove(path.c_str());
    rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit limit = old_limit;
    limit.rlim_cur = 16;
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    // Standard error into a pipe: the limit holds for every file written.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    int saved_stderr = dup(2);
    dup2(pipe_fds[1], 2);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    Transcript transcript = open_transcript_at(path.c_str(), nullptr);
    for (int i = 0; i < 3; ++i)
        write_transcript_line(transcript, "sent key 1 0x1E down");
    close_transcript(transcript);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    dup2(saved_stderr, 2);
    close(saved_stderr);
    close(pipe_fds[1]);
    std::string said;
    char block[512];
    for (ssize_t got; (got = read(pipe_fds[0], block, sizeof block)) > 0;)
        said.append(block, static_cast<std::size_t>(got));
    close(pipe_fds[0]);
    std::signal(SIGXFSZ, old_handler);
    std::remove(path.c_str());
    const std::string report = "stroven: cannot write the transcript '" + path + "': File too large";
    ASSERT_NE(said.find(report), std::string::npos) << said;
    EXPECT_EQ(said.find(report, said.find(report) + 1), std::string::npos) << said;
}

TEST(Transcript, RefusesTheScriptFileItself)
{
    const std::string path = scratch_path("script");
    { std::ofstream(path) << "key 1 0x1E down\n"; }
    std::FILE *script = std::fopen(path.c_str(), "rb");
    ASSERT_NE(script, nullptr);
    FileIdentity identity;
    ASSERT_TRUE(identity_of_stream(script, identity));
    ::testing::internal::CaptureStderr();
    Transcript transcript = open_transcript_at(path.c_str(), &identity);
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(transcript.out.owned);
    EXPECT_NE(said.find("is the stroke script itself"), std::string::npos) << said;
    close_transcript(transcript);
    std::fclose(script);
    std::ifstream in(path);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "key 1 0x1E down");
    std::remove(path.c_str());
}

} // namespace
