#include "core/file_access.h"

#include "private_file.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string error_text(int error)
{
    return std::strerror(error);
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
    intptr_t fd = open_private_file(path, PrivateWrite::replace, why);
    close_private_file(fd);
    return fd >= 0;
}

AppendFile standard_error_file()
{
    return {STDERR_FILENO, false};
}

bool open_append_file(const char *path, AppendFile &file, std::string &why)
{
    intptr_t fd = open_private_file(path, PrivateWrite::append, why);
    if (fd < 0)
        return false;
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
