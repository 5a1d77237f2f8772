#include "live/linux/chord_relay_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

bool relay_of(const std::string &line, std::string &name)
{
    return chord_relay_of_line(line.data(), line.size(), name);
}

TEST(ChordRelayRulesTest, TheOtherContextsAreFoundInTheSocketList)
{
    std::string name = chord_relay_name(4242, 0);
    std::string found;
    ASSERT_TRUE(relay_of("0000000000000000: 00000002 00000000 00000000 0002 01 31337 @" + name, found));
    EXPECT_EQ(found, name);
    EXPECT_NE(chord_relay_name(4242, 1), name) << "another attempt, another name";

    struct Case {
        const char *what;
        std::string line;
    };
    const Case others[] = {
        {"the list's head", "Num       RefCount Protocol Flags    Type St Inode Path"},
        {"a stream socket of that name", "0000000000000000: 00000002 00000000 00010000 0001 01 31337 @" + name},
        {"a file, not an abstract name", "0000000000000000: 00000002 00000000 00000000 0002 01 31337 /" + name},
        {"another abstract name", "0000000000000000: 00000002 00000000 00000000 0002 01 31337 @lockswap"},
        {"the bare prefix",
         std::string("0000000000000000: 00000002 00000000 00000000 0002 01 31337 @") + CHORD_RELAY_PREFIX},
        {"an unbound socket", "0000000000000000: 00000002 00000000 00000000 0002 01 31337"},
    };
    for (const Case &c : others)
        EXPECT_FALSE(relay_of(c.line, found)) << c.what;
}

TEST(ChordRelayRulesTest, OnlyAnInputDeviceOpenToReadProvesTheSender)
{
    struct Case {
        const char *what;
        mode_t mode;
        dev_t device;
        int flags;
        bool proof;
    };
    const Case cases[] = {
        {"an event node open to read", S_IFCHR | 0660, makedev(13, 64), O_RDONLY, true},
        {"an event node open to read and write", S_IFCHR | 0660, makedev(13, 70), O_RDWR, true},
        {"a node of many devices (a dynamic minor)", S_IFCHR | 0660, makedev(13, 300), O_RDONLY, true},
        {"an O_PATH descriptor: no right to read needed", S_IFCHR | 0660, makedev(13, 64), O_PATH, false},
        {"another character device (/dev/null)", S_IFCHR | 0666, makedev(1, 3), O_RDWR, false},
        {"uinput, which types but reads nothing", S_IFCHR | 0660, makedev(10, 223), O_RDWR, false},
        {"a regular file", S_IFREG | 0600, 0, O_RDONLY, false},
        {"a block device of major 13", S_IFBLK | 0660, makedev(13, 64), O_RDONLY, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(proves_input_access(c.mode, c.device, c.flags), c.proof) << c.what;
}

} // namespace
