#include "private_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const mode_t PRIVATE_MODE = 0600;

// O_NONBLOCK: a pipe at the path with no reader fails at once instead of
// holding the program up; O_NOFOLLOW: a link at the path is refused (ELOOP).
const int COMMON_FLAGS = O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

// Descriptors 0 to 2 belong to the program's standard streams even when it
// started with one of them closed: a file of its own must not take that
// number, or the program's console text would land in it.
int above_standard_streams(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int error = errno;
    close(fd);
    errno = error;
    return moved;
}

std::string refusal(int error)
{
    if (error == ELOOP)
        return "it is a symbolic link";
    if (error == ENXIO || error == EISDIR)
        return "it is there and not a regular file";
    return std::strerror(error);
}

// What is there already may be written only when it is a regular file of
// the user's own: a file another user made at the path beforehand would
// hand them what is written.
bool is_own_regular_file(int fd, std::string &why)
{
    struct stat status;
    if (fstat(fd, &status) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        why = "it is there and not a regular file";
        return false;
    }
    if (status.st_uid != geteuid()) {
        why = "it belongs to another user";
        return false;
    }
    // An old file keeps the mode it was made with (0644, say): every user
    // could read what is written now. It becomes the owner's alone before
    // the first byte, or is not written at all.
    if ((status.st_mode & 07777) != PRIVATE_MODE && fchmod(fd, PRIVATE_MODE) != 0) {
        why = std::string("it cannot be made readable by its owner alone (") + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

// The file made new: the kernel refuses a link, and anything else, there.
int create_new(const char *path, PrivateWrite how)
{
    int flags = COMMON_FLAGS | O_CREAT | O_EXCL | (how == PrivateWrite::append ? O_APPEND : 0);
    return open(path, flags, PRIVATE_MODE);
}

// The file there already, opened without following a link and checked
// before anything in it changes.
int open_existing(const char *path, PrivateWrite how, std::string &why)
{
    int fd = open(path, COMMON_FLAGS | (how == PrivateWrite::append ? O_APPEND : 0));
    if (fd < 0) {
        why = refusal(errno);
        return -1;
    }
    if (!is_own_regular_file(fd, why) || (how == PrivateWrite::replace && ftruncate(fd, 0) != 0)) {
        if (why.empty())
            why = std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

intptr_t open_private_file(const char *path, PrivateWrite how, std::string &why)
{
    why.clear();
    int fd = create_new(path, how);
    if (fd < 0 && errno == EEXIST)
        fd = open_existing(path, how, why);
    if (fd < 0) {
        if (why.empty())
            why = refusal(errno);
        return -1;
    }
    fd = above_standard_streams(fd);
    if (fd < 0)
        why = std::strerror(errno);
    return fd;
}

void close_private_file(intptr_t handle)
{
    if (handle >= 0)
        close(static_cast<int>(handle));
}

std::FILE *open_private_stream(const char *path, std::string &why)
{
    intptr_t fd = open_private_file(path, PrivateWrite::replace, why);
    if (fd < 0)
        return nullptr;
    std::FILE *stream = fdopen(static_cast<int>(fd), "wb");
    if (stream == nullptr) {
        why = std::strerror(errno);
        close_private_file(fd);
    }
    return stream;
}
