#include "core/file_access.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const mode_t NEW_FILE_MODE = 0666; // less the umask

std::string error_text(int error)
{
    return std::strerror(error);
}

// Descriptors 0 to 2 belong to the program's standard streams even when it
// started with one of them closed: a file of the library's must not take
// that number, or the program's console text would land in it.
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

// A file is its device and inode, however it was reached.
FileIdentity identity_of_status(const struct stat &status)
{
    return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

} // namespace

bool path_exists(const char *path)
{
    struct stat status;
    return stat(path, &status) == 0;
}

bool create_empty_file(const char *path, std::string &why)
{
    const char *not_regular = "it is there and not a regular file";
    struct stat status;
    if (stat(path, &status) == 0 && !S_ISREG(status.st_mode)) {
        why = not_regular;
        return false;
    }
    // O_NONBLOCK: should a pipe appear there meanwhile, opening it with no
    // reader fails at once instead of waiting for one for ever.
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, NEW_FILE_MODE);
    if (fd < 0) {
        why = error_text(errno);
        return false;
    }
    bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    close(fd);
    if (!regular)
        why = not_regular;
    return regular;
}

AppendFile standard_error_file()
{
    return {STDERR_FILENO, false};
}

bool open_append_file(const char *path, AppendFile &file, std::string &why)
{
    int fd = above_standard_streams(open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, NEW_FILE_MODE));
    if (fd < 0) {
        why = error_text(errno);
        return false;
    }
    file = {fd, true};
    return true;
}

bool append_bytes(AppendFile &file, const char *bytes, std::size_t size, std::string &why)
{
    int fd = static_cast<int>(file.handle);
    while (size > 0) {
        ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            why = written < 0 ? error_text(errno) : "nothing was written";
            return false;
        }
        // Only a full disk or a signal cuts a write short; the rest follows.
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void close_append_file(AppendFile &file)
{
    if (file.owned)
        close(static_cast<int>(file.handle));
    file = standard_error_file();
}

long read_available(std::FILE *stream, char *buffer, std::size_t size, std::string &why)
{
    ssize_t got;
    do
        got = read(fileno(stream), buffer, size);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        why = error_text(errno);
    return static_cast<long>(got);
}

bool identity_of_stream(std::FILE *stream, FileIdentity &identity)
{
    struct stat status;
    if (fstat(fileno(stream), &status) != 0)
        return false;
    identity = identity_of_status(status);
    return true;
}

bool identity_of_path(const char *path, FileIdentity &identity)
{
    struct stat status;
    if (stat(path, &status) != 0)
        return false;
    identity = identity_of_status(status);
    return true;
}
