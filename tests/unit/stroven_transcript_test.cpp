#include "script/transcript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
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

TEST(Transcript, AFailedWriteIsReportedOnce)
{
    ::testing::internal::CaptureStderr();
    Transcript transcript = open_transcript_at("/dev/full", nullptr);
    for (int i = 0; i < 3; ++i)
        write_transcript_line(transcript, "sent key 1 0x1E down");
    close_transcript(transcript);
    std::string said = ::testing::internal::GetCapturedStderr();
    const std::string report = "stroven: cannot write the transcript '/dev/full': No space left on device";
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
