// The platform layer on Linux: nice values stand for the priority classes,
// and an abstract-namespace Unix socket marks the one running copy. Such a
// socket is machine-wide (per network namespace), visible to every user,
// leaves nothing on disk and is freed by the kernel when the process ends.
#include "instance_guard.h"
#include "instance_name.h"
#include "priority.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
const int HIGH_NICE = -10; // needs privilege; refused quietly otherwise
const int NORMAL_NICE = 0;
}

void set_priority_high()
{
    setpriority(PRIO_PROCESS, 0, HIGH_NICE);
}

void set_priority_normal()
{
    setpriority(PRIO_PROCESS, 0, NORMAL_NICE);
}

// The handle carries the socket's descriptor plus one, so that descriptor 0
// is not mistaken for the null handle.
InstanceHandle create_instance_mutex(const char *guid)
{
    char name[INSTANCE_NAME_SIZE];
    if (!compose_instance_name(guid, name))
        return nullptr;

    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::size_t name_length = std::strlen(name);
    if (name_length + 1 > sizeof address.sun_path)
        return nullptr;
    // A leading zero byte puts the name in the abstract namespace.
    std::memcpy(address.sun_path + 1, name, name_length);
    socklen_t address_length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name_length);

    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), address_length) != 0) {
        close(fd); // taken by another copy, or not allowed: do not go on
        return nullptr;
    }
    return reinterpret_cast<InstanceHandle>(static_cast<std::intptr_t>(fd) + 1);
}

void close_instance_mutex(InstanceHandle handle)
{
    if (handle != nullptr)
        close(static_cast<int>(reinterpret_cast<std::intptr_t>(handle) - 1));
}
