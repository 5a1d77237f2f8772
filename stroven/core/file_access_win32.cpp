#include "core/file_access.h"

#include "private_file.h"

#include <windows.h>

#include <io.h>

namespace {

const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The system's own words for the last error (private_file.h).
std::string last_error_text()
{
    return system_error_text(GetLastError());
}

bool identity_of_handle(HANDLE handle, FileIdentity &identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information))
        return false;
    identity = {information.dwVolumeSerialNumber,
                (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
    return true;
}

} // namespace

bool path_exists(const char *path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool create_empty_file(const char *path, std::string &why)
{
    intptr_t file = open_private_file(path, PrivateWrite::replace, why);
    close_private_file(file);
    return file != -1;
}

AppendFile standard_error_file()
{
    return {reinterpret_cast<intptr_t>(GetStdHandle(STD_ERROR_HANDLE)), false};
}

bool open_append_file(const char *path, AppendFile &file, std::string &why)
{
    intptr_t handle = open_private_file(path, PrivateWrite::append, why);
    if (handle == -1)
        return false;
    file = {handle, true};
    return true;
}

bool append_bytes(AppendFile &file, const char *bytes, std::size_t size, std::string &why)
{
    DWORD written = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(file.handle), bytes, static_cast<DWORD>(size), &written, nullptr)) {
        why = last_error_text();
        return false;
    }
    if (written != size) {
        why = "only part of it was written";
        return false;
    }
    return true;
}

void close_append_file(AppendFile &file)
{
    if (file.owned)
        CloseHandle(reinterpret_cast<HANDLE>(file.handle));
    file = standard_error_file();
}

long read_available(std::FILE *stream, char *buffer, std::size_t size, std::string &why)
{
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD got = 0;
    if (ReadFile(handle, buffer, static_cast<DWORD>(size), &got, nullptr))
        return static_cast<long>(got);
    if (GetLastError() == ERROR_BROKEN_PIPE) // the writer closed its end: the end of the script
        return 0;
    why = last_error_text();
    return -1;
}

bool identity_of_stream(std::FILE *stream, FileIdentity &identity)
{
    return identity_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), identity);
}

bool identity_of_path(const char *path, FileIdentity &identity)
{
    HANDLE handle = CreateFileA(path, 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    bool known = identity_of_handle(handle, identity);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return known;
}
