#ifndef PRIVATE_FILE_H
#define PRIVATE_FILE_H

// Opening a file to write so that another user of the machine can neither
// read what is written nor choose where it lands: the file is readable by
// its owner alone (0600; on Windows, an access list of the user alone, not
// the folder's inherited one), a symbolic link (a reparse point) at the path
// is never followed, and what is there already is written only when it is a
// regular file of the user's own, made the owner's alone first.
// Anything else (a link, a folder, a pipe, a device, another user's file) is
// refused, with why in words fit for one line of an error.

#include <cstdint>
#include <cstdio>
#include <string>

enum class PrivateWrite {
    replace, // a new file, or the user's own emptied
    append,  // a new file, or the user's own written at its end
};

// The open handle (a descriptor on POSIX, a HANDLE on Windows), or -1 with
// `why` set. A descriptor is close-on-exec and never 0, 1 or 2.
intptr_t open_private_file(const char *path, PrivateWrite how, std::string &why);

void close_private_file(intptr_t handle);

#ifdef _WIN32
// The system's own words for a Windows error code, without the line end.
std::string system_error_text(unsigned long error);
#endif

// The same as a binary stream for writing, made new or emptied (replace);
// nullptr with `why` set.
std::FILE *open_private_stream(const char *path, std::string &why);

#endif
