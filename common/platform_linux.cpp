// The platform layer on Linux: nice values stand for the priority classes,
// and an abstract-namespace Unix socket marks the one running copy. Such a
// socket is machine-wide (per network namespace), visible to every user,
// leaves nothing on disk and is freed by the kernel when the process ends.
// Any user may take such a name first: a copy that finds it taken asks the
// holder who it is (instance_holder below) rather than guess.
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
// Later copies that connect to ask who holds the marker wait in its queue
// (never accepted) until they close: room for many at once.
const int ASKERS_QUEUED = SOMAXCONN;

// The marker's abstract address; false when the guid cannot name one.
bool marker_address(const char *guid, sockaddr_un &address, socklen_t &length)
{
    char name[INSTANCE_NAME_SIZE];
    if (!compose_instance_name(guid, name))
        return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::size_t name_length = std::strlen(name);
    if (name_length + 1 > sizeof address.sun_path)
        return false;
    // A leading zero byte puts the name in the abstract namespace.
    std::memcpy(address.sun_path + 1, name, name_length);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name_length);
    return true;
}
} // namespace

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
    sockaddr_un address;
    socklen_t address_length = 0;
    if (!marker_address(guid, address, address_length))
        return nullptr;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), address_length) != 0) {
        close(fd); // taken by another copy, or not allowed: do not go on
        return nullptr;
    }
    // Listening lets a later copy learn who holds the marker; the marker
    // holds without it.
    listen(fd, ASKERS_QUEUED);
    return reinterpret_cast<InstanceHandle>(static_cast<std::intptr_t>(fd) + 1);
}

InstanceHolder find_instance_holder(const char *guid)
{
    InstanceHolder holder = {};
    sockaddr_un address;
    socklen_t address_length = 0;
    if (!marker_address(guid, address, address_length))
        return holder;
    // Non-blocking: a holder whose queue is full does not hold this copy up.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return holder;
    ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), address_length) == 0 &&
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.pid > 0) {
        holder.known = true;
        holder.pid = credentials.pid;
        holder.uid = credentials.uid;
        holder.groups[holder.group_count++] = credentials.gid;
        gid_t groups[HOLDER_GROUPS_MAX - 1];
        socklen_t groups_size = sizeof groups;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups, &groups_size) == 0) {
            for (socklen_t i = 0; i < groups_size / sizeof(gid_t); ++i)
                holder.groups[holder.group_count++] = groups[i];
        }
    }
    close(fd);
    return holder;
}

void close_instance_mutex(InstanceHandle handle)
{
    if (handle != nullptr)
        close(static_cast<int>(reinterpret_cast<std::intptr_t>(handle) - 1));
}
