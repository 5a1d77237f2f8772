// Every file the library or a program writes, against what another user of
// the machine may have put at its path beforehand: the recording (strokemon,
// through open_private_stream), the transcript (appended to), the ready
// file and a script's signal (made empty).

#include "core/file_access.h"
#include "private_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Writer { recording, transcript, empty_file };

const char *const BEFORE = "text that was there before\n";
const char *const WRITTEN = "a key line\n";

// Writes WRITTEN at the path as that writer does; false with why when the
// path is refused.
bool write_as(Writer writer, const std::string &path, std::string &why)
{
    switch (writer) {
    case Writer::recording: {
        std::FILE *out = open_private_stream(path.c_str(), why);
        if (out == nullptr)
            return false;
        std::fputs(WRITTEN, out);
        return std::fclose(out) == 0;
    }
    case Writer::transcript: {
        AppendFile file;
        if (!open_append_file(path.c_str(), file, why))
            return false;
        bool written = append_bytes(file, WRITTEN, std::strlen(WRITTEN), why);
        close_append_file(file);
        return written;
    }
    case Writer::empty_file: return create_empty_file(path.c_str(), why);
    }
    return false;
}

std::string contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string &path, const char *text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class PrivateFiles : public ::testing::TestWithParam<Writer> {
protected:
    void SetUp() override
    {
        folder = ::testing::TempDir() + "stroven_private_" + std::to_string(getpid()) + "_" +
                 std::to_string(static_cast<int>(GetParam()));
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        path = folder + "/written";
        target = folder + "/target";
        old_umask = umask(022);
    }
    void TearDown() override
    {
        umask(old_umask);
        std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string folder, path, target;
    mode_t old_umask;
};

TEST_P(PrivateFiles, NewFileIsTheOwnersAloneWhateverTheUmask)
{
    std::string why;
    ASSERT_TRUE(write_as(GetParam(), path, why)) << why;
    struct stat status;
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_P(PrivateFiles, OwnExistingFileIsWrittenAsTheWriterWrites)
{
    write_file(path, BEFORE);
    std::string why;
    ASSERT_TRUE(write_as(GetParam(), path, why)) << why;
    const std::string expected[] = {WRITTEN, std::string(BEFORE) + WRITTEN, ""};
    EXPECT_EQ(contents(path), expected[static_cast<int>(GetParam())]);
}

// An old file of the user's own that others could read becomes the owner's
// alone before anything is written into it.
TEST_P(PrivateFiles, OwnExistingFileBecomesTheOwnersAlone)
{
    for (mode_t before : {0644, 0666, 0640, 0700, 0600}) {
        SCOPED_TRACE(before);
        write_file(path, BEFORE);
        ASSERT_EQ(chmod(path.c_str(), before), 0);
        std::string why;
        ASSERT_TRUE(write_as(GetParam(), path, why)) << why;
        struct stat status;
        ASSERT_EQ(lstat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        ASSERT_EQ(unlink(path.c_str()), 0);
    }
}

// A link planted at the path is refused, and what it names left as it was.
TEST_P(PrivateFiles, LinkIsRefusedAndWhatItNamesUntouched)
{
    write_file(target, BEFORE);
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    std::string why;
    EXPECT_FALSE(write_as(GetParam(), path, why));
    EXPECT_EQ(why, "it is a symbolic link");
    EXPECT_EQ(contents(target), BEFORE);

    // A link to nothing: following it would create the file it names.
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(unlink(target.c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    EXPECT_FALSE(write_as(GetParam(), path, why));
    EXPECT_NE(access(target.c_str(), F_OK), 0);
}

TEST_P(PrivateFiles, WhatIsNoRegularFileIsRefused)
{
    struct Case {
        const char *name;
        int (*make)(const char *);
    };
    const Case cases[] = {
        {"a pipe with no reader", [](const char *at) { return mkfifo(at, 0666); }},
        {"a folder", [](const char *at) { return mkdir(at, 0777); }},
    };
    for (const Case &planted : cases) {
        SCOPED_TRACE(planted.name);
        ASSERT_EQ(planted.make(path.c_str()), 0);
        std::string why;
        EXPECT_FALSE(write_as(GetParam(), path, why));
        EXPECT_EQ(why, "it is there and not a regular file");
        ASSERT_EQ(remove(path.c_str()), 0);
    }
}

// A file another user made at the path, writable by all: written into, it
// would hand them what is written.
TEST_P(PrivateFiles, AnotherUsersFileIsRefusedUntouched)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    write_file(path, BEFORE);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    std::string why;
    EXPECT_FALSE(write_as(GetParam(), path, why));
    EXPECT_EQ(why, "it belongs to another user");
    EXPECT_EQ(contents(path), BEFORE);
}

std::string writer_name(const ::testing::TestParamInfo<Writer> &info)
{
    const char *const names[] = {"recording", "transcript", "ready_or_signal"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EachFileWritten, PrivateFiles,
                         ::testing::Values(Writer::recording, Writer::transcript, Writer::empty_file), writer_name);

} // namespace
