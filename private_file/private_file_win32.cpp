#include "private_file.h"

#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

namespace {

const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const char *NOT_REGULAR = "it is there and not a regular file";

// Append access alone for appending: the system puts every write at the
// end, whole. READ_CONTROL: the owner of a file there already is read.
DWORD access_for(PrivateWrite how)
{
    return (how == PrivateWrite::append ? FILE_APPEND_DATA | SYNCHRONIZE : GENERIC_WRITE) | READ_CONTROL;
}

// FILE_FLAG_OPEN_REPARSE_POINT: a symbolic link or junction at the path is
// opened itself, never followed, and then refused by its attributes.
HANDLE open_with(const char *path, PrivateWrite how, DWORD disposition)
{
    return CreateFileA(path, access_for(how), SHARE_ALL, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Whether the user this process runs as owns the file: the owner is the
// user, or a group of the user's token (an elevated administrator's files
// belong to the Administrators group). A file with no owner recorded (a
// volume that keeps none) is the user's as much as anyone's.
bool owned_by_user(HANDLE file)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    BOOL member = FALSE;
    bool own = owner == nullptr || (CheckTokenMembership(nullptr, owner, &member) && member);
    LocalFree(descriptor);
    return own;
}

bool is_own_regular_file(HANDLE file, std::string &why)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) {
        why = system_error_text(GetLastError());
        return false;
    }
    if (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
        why = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? "it is a symbolic link" : NOT_REGULAR;
        return false;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        why = NOT_REGULAR;
        return false;
    }
    if (!owned_by_user(file)) {
        why = "it belongs to another user";
        return false;
    }
    return true;
}

// The file there already, checked before anything in it changes.
HANDLE open_existing(const char *path, PrivateWrite how, std::string &why)
{
    HANDLE file = open_with(path, how, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        DWORD attributes = GetFileAttributesA(path);
        bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        why = folder ? NOT_REGULAR : system_error_text(error);
        return INVALID_HANDLE_VALUE;
    }
    // Emptied only once it is known to be the user's own regular file.
    bool usable = is_own_regular_file(file, why) &&
                  (how == PrivateWrite::append ||
                   (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER && SetEndOfFile(file)));
    if (!usable) {
        if (why.empty())
            why = system_error_text(GetLastError());
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

} // namespace

std::string system_error_text(unsigned long error)
{
    char text[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  error, 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.'))
        --length;
    if (length == 0)
        return "system error " + std::to_string(error);
    return std::string(text, length);
}

intptr_t open_private_file(const char *path, PrivateWrite how, std::string &why)
{
    why.clear();
    HANDLE file = open_with(path, how, CREATE_NEW);
    DWORD error = GetLastError();
    if (file == INVALID_HANDLE_VALUE && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                                         error == ERROR_ACCESS_DENIED))
        file = open_existing(path, how, why);
    else if (file == INVALID_HANDLE_VALUE)
        why = system_error_text(error);
    return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(file);
}

void close_private_file(intptr_t handle)
{
    if (handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle));
}

std::FILE *open_private_stream(const char *path, std::string &why)
{
    intptr_t handle = open_private_file(path, PrivateWrite::replace, why);
    if (handle == -1)
        return nullptr;
    int fd = _open_osfhandle(handle, _O_BINARY);
    std::FILE *stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (stream == nullptr) {
        why = "cannot make a stream of it";
        if (fd >= 0)
            _close(fd);
        else
            close_private_file(handle);
    }
    return stream;
}
