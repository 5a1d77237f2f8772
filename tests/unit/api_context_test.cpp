// The library's exported operations, called as a program calls them, on a
// script of its own.
#include "stroven.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

class ApiContext : public ::testing::Test {
protected:
    std::string script, transcript;

    void SetUp() override
    {
        std::string base = ::testing::TempDir() + "stroven_api_" + std::to_string(getpid());
        script = base + "_script.txt";
        transcript = base + "_transcript.txt";
        std::ofstream(script) << "key 1 0x1E down\nkey 1 0x1E up\n";
        std::remove(transcript.c_str());
        setenv("STROVEN_SCRIPT", script.c_str(), 1);
        setenv("STROVEN_TRANSCRIPT", transcript.c_str(), 1);
    }

    void TearDown() override
    {
        std::remove(script.c_str());
        std::remove(transcript.c_str());
    }

    std::string transcript_text()
    {
        std::ifstream in(transcript);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// A destroyed context passed again is the caller's error; it is met as no
// context at all: nothing happens, and a second destroy does not crash.
TEST_F(ApiContext, ADestroyedContextActsAsNoContext)
{
    CaptureContext context = stroven_create_context();
    ASSERT_NE(context, nullptr);
    stroven_set_filter(context, stroven_is_keyboard, FILTER_ALL);
    stroven_destroy_context(context);

    KeyStroke stroke = {0x1E, 0, 0};
    stroven_set_filter(context, stroven_is_keyboard, FILTER_ALL);
    EXPECT_EQ(stroven_wait(context), 0);
    EXPECT_EQ(stroven_receive(context, 1, &stroke, 1), 0);
    EXPECT_EQ(stroven_send(context, 1, &stroke, 1), 0);
    stroven_destroy_context(context);
    EXPECT_EQ(transcript_text(), "filter 1-10 0xFFFF\ndestroyed\n");
}

TEST_F(ApiContext, ALiveContextPlaysItsScript)
{
    CaptureContext context = stroven_create_context();
    stroven_set_filter(context, stroven_is_keyboard, FILTER_ALL);
    KeyStroke stroke;
    int received = 0;
    for (DeviceId device; (device = stroven_wait(context)) != 0 && stroven_receive(context, device, &stroke, 1) > 0;) {
        ++received;
        stroven_send(context, device, &stroke, 1);
    }
    stroven_destroy_context(context);
    EXPECT_EQ(received, 2);
    EXPECT_EQ(transcript_text(), "filter 1-10 0xFFFF\nsent key 1 0x1E down\nsent key 1 0x1E up\ndestroyed\n");
}

} // namespace
