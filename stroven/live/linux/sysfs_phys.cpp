#include "live/linux/sysfs_phys.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool phys_from_sysfs(const std::string &class_folder, const std::string &name, std::string &phys)
{
    std::string path = class_folder + "/" + name + "/device/phys";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[256];
    ssize_t got;
    do
        got = read(fd, text, sizeof text);
    while (got < 0 && errno == EINTR);
    close(fd);
    if (got < 0)
        return false;
    std::size_t length = static_cast<std::size_t>(got);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\0'))
        --length;
    phys.assign(text, length);
    return true;
}
