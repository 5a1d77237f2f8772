// The word to systemd that capture runs (a unit of Type=notify): one
// datagram, "READY=1", to the socket that $NOTIFY_SOCKET names (a path, or
// "@name" for an abstract one). Not set: not started that way, nothing to do.
#include "service.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

void tell_capture_runs()
{
    // secure_getenv: a process run with more rights than its starter's is
    // not told where to write by them.
    const char *name = secure_getenv("NOTIFY_SOCKET");
    if (name == nullptr || (name[0] != '/' && name[0] != '@'))
        return;
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::size_t length = std::strlen(name);
    if (length < 2 || length > sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, name, length);
    if (name[0] == '@')
        address.sun_path[0] = '\0';
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    static const char READY[] = "READY=1";
    sendto(fd, READY, sizeof READY - 1, MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&address),
           static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length));
    close(fd);
}
