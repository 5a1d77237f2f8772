#include "live/linux/chord_relay.h"

#include "live/linux/chord_relay_rules.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Names tried before giving up (another PID namespace may use the same pid).
const int NAME_ATTEMPTS = 8;
// Messages taken in one go: the reader goes back to the devices after them.
const int MESSAGES_AT_ONCE = 4;
// Descriptors taken from one message (the rest the kernel closes unread).
const std::size_t DESCRIPTORS_TAKEN = 4;

std::string socket_list()
{
    std::string list;
    int fd = open("/proc/self/net/unix", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return list;
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0)
            list.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    return list;
}

void send_proof(int relay_fd, const std::string &name, int device_fd)
{
    ChordWord word;
    make_chord_word(word, name, device_fd);
    // A receiver whose queue is full has been told already.
    sendmsg(relay_fd, &word.message, MSG_DONTWAIT | MSG_NOSIGNAL);
}

// Whether the descriptor received is proof; closed either way.
bool take_proof(int fd)
{
    struct stat status;
    int flags = fcntl(fd, F_GETFL);
    bool proof = flags >= 0 && fstat(fd, &status) == 0 && proves_input_access(status.st_mode, status.st_rdev, flags);
    close(fd);
    return proof;
}

} // namespace

int open_chord_relay(long pid, std::string &name)
{
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        name = chord_relay_name(pid, attempt);
        sockaddr_un address;
        socklen_t length = abstract_address(name, address);
        if (bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0)
            return fd;
        if (errno != EADDRINUSE)
            break;
    }
    int error = errno;
    close(fd);
    errno = error;
    return -1;
}

void relay_chord(int relay_fd, const std::string &own_name, int device_fd)
{
    if (relay_fd < 0 || ioctl(device_fd, EVIOCREVOKE, nullptr) < 0)
        return;
    std::string list = socket_list();
    std::string name;
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        if (chord_relay_of_line(list.data() + start, end - start, name) && name != own_name)
            send_proof(relay_fd, name, device_fd);
        start = end + 1;
    }
}

bool chord_relayed(int relay_fd)
{
    bool counted = false;
    for (int i = 0; i < MESSAGES_AT_ONCE; ++i) {
        unsigned char byte = 0;
        iovec data = {&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(DESCRIPTORS_TAKEN * sizeof(int))];
        msghdr message;
        std::memset(&message, 0, sizeof message);
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t got = recvmsg(relay_fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break; // EAGAIN: all taken
        }
        bool proof = false;
        std::size_t descriptors = 0;
        for (cmsghdr *part = CMSG_FIRSTHDR(&message); part != nullptr; part = CMSG_NXTHDR(&message, part)) {
            if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS)
                continue;
            std::size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t k = 0; k < count; ++k) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(part) + k * sizeof(int), sizeof fd);
                bool this_proof = take_proof(fd);
                proof = proof || (descriptors++ == 0 && this_proof);
            }
        }
        bool whole = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
        counted = counted || (whole && got == 1 && byte == CHORD_RELAY_BYTE && descriptors == 1 && proof);
    }
    return counted;
}
