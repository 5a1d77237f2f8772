#ifndef STROVEN_FILE_ACCESS_H
#define STROVEN_FILE_ACCESS_H

// The library's own file operations, one implementation per platform
// (file_access_posix.cpp, file_access_win32.cpp). None of them blocks on a
// named pipe that nobody opens, and each failure comes with the system's
// own words for why.

#include <cstdint>
#include <cstdio>
#include <string>

// Whether anything is at the path (a file, a folder, a pipe). It is only
// looked at, never opened, so a pipe or an unreadable file cannot hold the
// caller up.
bool path_exists(const char *path);

// Creates the empty file at the path, or empties the user's own regular
// file there; anything else there (a link, another user's file, a folder, a
// pipe, a device) is refused. private_file.h decides.
bool create_empty_file(const char *path, std::string &why);

// A file that every write appends to, whole: two writers on one file never
// overwrite each other, and each write lands in one piece. It is made
// private, or must be the user's own regular file (private_file.h).
struct AppendFile {
    intptr_t handle; // -1: none
    bool owned;      // closed by close_append_file (not standard error)
};

AppendFile standard_error_file();
bool open_append_file(const char *path, AppendFile &file, std::string &why);
// Writes all the bytes with one call to the system.
bool append_bytes(AppendFile &file, const char *bytes, std::size_t size, std::string &why);
void close_append_file(AppendFile &file);

// Reads what the stream's file has now, up to `size` bytes, in one call to
// the system, past the stream's own buffer (nothing else reads it): on a
// pipe that stays open it returns what has come instead of waiting to fill
// the buffer, so a bad line is seen at once. 0 at the end, -1 with `why`.
long read_available(std::FILE *stream, char *buffer, std::size_t size, std::string &why);

// Which file an open stream or a path is, to tell two names of one file.
struct FileIdentity {
    uint64_t volume;
    uint64_t index;
};

bool identity_of_stream(std::FILE *stream, FileIdentity &identity);
bool identity_of_path(const char *path, FileIdentity &identity);

inline bool same_file(const FileIdentity &a, const FileIdentity &b)
{
    return a.volume == b.volume && a.index == b.index;
}

#endif
