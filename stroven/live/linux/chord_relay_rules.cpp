#include "live/linux/chord_relay_rules.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// The input subsystem's major number (linux/major.h): evdev, mousedev, joydev.
const unsigned INPUT_MAJOR_NUMBER = 13;
// A socket's type in the list: SOCK_DGRAM, in hex as the kernel prints it.
const char DATAGRAM_TYPE[] = "0002";
const std::size_t PATH_COLUMN = 7; // Num RefCount Protocol Flags Type St Inode Path

} // namespace

const char CHORD_RELAY_PREFIX[] = "stroven-panic-chord/";

std::string chord_relay_name(long pid, int attempt)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s%ld/%d", CHORD_RELAY_PREFIX, pid, attempt);
    return name;
}

socklen_t abstract_address(const std::string &name, sockaddr_un &address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::size_t length = name.size() < sizeof address.sun_path - 1 ? name.size() : sizeof address.sun_path - 1;
    std::memcpy(address.sun_path + 1, name.data(), length); // sun_path[0] 0: abstract
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

void make_chord_word(ChordWord &word, const std::string &name, int fd)
{
    std::memset(&word, 0, sizeof word);
    word.byte = CHORD_RELAY_BYTE;
    word.data = {&word.byte, 1};
    word.message.msg_name = &word.address;
    word.message.msg_namelen = abstract_address(name, word.address);
    word.message.msg_iov = &word.data;
    word.message.msg_iovlen = 1;
    if (fd < 0)
        return;
    word.message.msg_control = word.control;
    word.message.msg_controllen = sizeof word.control;
    cmsghdr *rights = CMSG_FIRSTHDR(&word.message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
}

bool chord_relay_of_line(const char *line, std::size_t length, std::string &name)
{
    // Columns are split by spaces; the path, the last one, holds none of ours.
    const char *column[PATH_COLUMN + 1] = {};
    std::size_t lengths[PATH_COLUMN + 1] = {};
    std::size_t count = 0;
    for (std::size_t i = 0; i < length && count <= PATH_COLUMN;) {
        while (i < length && line[i] == ' ')
            ++i;
        if (i == length)
            break;
        column[count] = line + i;
        while (i < length && line[i] != ' ')
            ++i;
        lengths[count] = static_cast<std::size_t>(line + i - column[count]);
        ++count;
    }
    std::size_t prefix = sizeof CHORD_RELAY_PREFIX - 1;
    if (count != PATH_COLUMN + 1 || lengths[4] != sizeof DATAGRAM_TYPE - 1 ||
        std::memcmp(column[4], DATAGRAM_TYPE, lengths[4]) != 0)
        return false;
    const char *path = column[PATH_COLUMN];
    std::size_t path_length = lengths[PATH_COLUMN];
    if (path_length <= 1 + prefix || path[0] != '@' || std::memcmp(path + 1, CHORD_RELAY_PREFIX, prefix) != 0)
        return false;
    name.assign(path + 1, path_length - 1);
    return true;
}

bool proves_input_access(mode_t mode, dev_t device, int status_flags)
{
#ifdef O_PATH
    if (status_flags & O_PATH)
        return false;
#endif
    return S_ISCHR(mode) && major(device) == INPUT_MAJOR_NUMBER;
}
