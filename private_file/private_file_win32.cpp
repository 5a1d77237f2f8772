#include "private_file.h"

#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

namespace {

const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const char *NOT_REGULAR = "it is there and not a regular file";

// Append access alone for appending: the system puts every write at the
// end, whole. READ_CONTROL: the owner of a file there already is read;
// WRITE_DAC: its access list is made the user's alone.
DWORD access_for(PrivateWrite how)
{
    return (how == PrivateWrite::append ? FILE_APPEND_DATA | SYNCHRONIZE : GENERIC_WRITE) | READ_CONTROL | WRITE_DAC;
}

// The access list of 0600: the user this process runs as, alone, with every
// right; protected, so that nothing the folder hands down is added to it.
struct OwnerAloneAcl {
    unsigned char user[SECURITY_MAX_SID_SIZE];
    unsigned char acl[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
    SECURITY_DESCRIPTOR descriptor;
    SECURITY_ATTRIBUTES attributes;
};

// The user this process runs as.
bool read_user(unsigned char (&user)[SECURITY_MAX_SID_SIZE])
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    bool read = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    return read && CopySid(sizeof user, user, reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid);
}

bool make_owner_alone_acl(OwnerAloneAcl &made)
{
    if (!read_user(made.user))
        return false;
    ACL *acl = reinterpret_cast<ACL *>(made.acl);
    if (!InitializeAcl(acl, sizeof made.acl, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, made.user) ||
        !InitializeSecurityDescriptor(&made.descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&made.descriptor, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&made.descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return false;
    made.attributes = {sizeof made.attributes, &made.descriptor, FALSE};
    return true;
}

// FILE_FLAG_OPEN_REPARSE_POINT: a symbolic link or junction at the path is
// opened itself, never followed, and then refused by its attributes. A file
// made new gets the access list given (none: the folder's).
HANDLE open_with(const char *path, PrivateWrite how, DWORD disposition, SECURITY_ATTRIBUTES *security = nullptr)
{
    return CreateFileA(path, access_for(how), SHARE_ALL, security, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// A file there already keeps the access list it was made with, often the
// folder's, which may let other users read it: it is given the user's own
// alone before the first byte, as a new file is, or not written at all. A
// volume that keeps no access lists (FAT) has none to change.
bool make_owner_alone(HANDLE file, std::string &why)
{
    OwnerAloneAcl made;
    DWORD error =
        make_owner_alone_acl(made)
            ? SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, reinterpret_cast<ACL *>(made.acl), nullptr)
            : GetLastError();
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
        return true;
    if (error != ERROR_SUCCESS)
        why = "it cannot be made readable by its owner alone (" + system_error_text(error) + ")";
    return error == ERROR_SUCCESS;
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
    // The user's own SID is compared itself: Wine's membership check looks
    // at the token's groups alone.
    unsigned char user[SECURITY_MAX_SID_SIZE];
    BOOL member = FALSE;
    bool own = owner == nullptr || (read_user(user) && EqualSid(owner, user)) ||
               (CheckTokenMembership(nullptr, owner, &member) && member);
    LocalFree(descriptor);
    return own;
}

// A file is opened to change its access list (WRITE_DAC), which its owner
// may always do and another user seldom: another user's file, writable by
// all, is refused at its opening, and named so here.
bool belongs_to_another_user(const char *path)
{
    HANDLE file =
        CreateFileA(path, READ_CONTROL, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool another = !owned_by_user(file);
    CloseHandle(file);
    return another;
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
        if (!folder && error == ERROR_ACCESS_DENIED && belongs_to_another_user(path))
            why = "it belongs to another user";
        return INVALID_HANDLE_VALUE;
    }
    // Emptied only once it is known to be the user's own regular file.
    bool usable = is_own_regular_file(file, why) && make_owner_alone(file, why) &&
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
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.'))
        --length;
    if (length == 0)
        return "system error " + std::to_string(error);
    return std::string(text, length);
}

intptr_t open_private_file(const char *path, PrivateWrite how, std::string &why)
{
    why.clear();
    OwnerAloneAcl made;
    if (!make_owner_alone_acl(made)) {
        why = "no access list of its owner alone can be made (" + system_error_text(GetLastError()) + ")";
        return -1;
    }
    HANDLE file = open_with(path, how, CREATE_NEW, &made.attributes);
    DWORD error = GetLastError();
    if (file == INVALID_HANDLE_VALUE &&
        (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED))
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
