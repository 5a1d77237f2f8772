// private_file_access: the access list a file written by the library or a
// program gets on this Windows, made new and already there (made by another
// program with the folder's inherited list), each in a folder of its own
// under the temporary folder.
//   private_file_access
// It prints each list (SDDL) and checks it is the user's alone, as 0600 is:
// it allows the user this process runs as, and no one else but the system
// itself. (Windows keeps the list as it is given, protected from what the
// folder hands down, with the user's entry alone; Wine makes the list up
// from the file's Unix mode, where 0600 reads as the user and the system,
// and 0644 adds Everyone's reading. Wine 8 changes nothing when the list of
// a file there already is set, and says it succeeded: under Wine that file's
// list is shown, not checked.) Exit code 0 when the files checked hold to
// that, 1 when one does not.

#include "private_file.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <string>

namespace {

std::string access_list_text(PSECURITY_DESCRIPTOR descriptor)
{
    char *text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              &text, nullptr))
        return "(none readable)";
    std::string copy = text;
    LocalFree(text);
    return copy;
}

bool is_system(PSID sid)
{
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID system = nullptr;
    if (!AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system))
        return false;
    bool same = EqualSid(sid, system);
    FreeSid(system);
    return same;
}

bool is_user(PSID sid)
{
    HANDLE token = nullptr;
    unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    bool read = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    return read && EqualSid(sid, reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid);
}

// What keeps the file's access list from being the user's alone; empty when
// nothing does.
std::string problem_of(const std::string &path, const char *name)
{
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                        &list, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return "its access list cannot be read (" + system_error_text(error) + ")";
    std::printf("%s: %s\n", name, access_list_text(descriptor).c_str());
    std::string problem = list == nullptr ? "it has no access list: everyone may do anything with it" : "";
    bool user_allowed = false;
    for (DWORD i = 0; list != nullptr && i < list->AceCount && problem.empty(); ++i) {
        void *entry = nullptr;
        if (!GetAce(list, i, &entry) || static_cast<ACE_HEADER *>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            problem = "entry " + std::to_string(i) + " allows nothing";
            break;
        }
        PSID sid = &static_cast<ACCESS_ALLOWED_ACE *>(entry)->SidStart;
        user_allowed = user_allowed || is_user(sid);
        if (!is_user(sid) && !is_system(sid))
            problem = "entry " + std::to_string(i) + " allows another than the user";
    }
    if (problem.empty() && list != nullptr && !user_allowed)
        problem = "no entry allows the user";
    LocalFree(descriptor);
    return problem;
}

bool under_wine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool write_private(const std::string &path, PrivateWrite how)
{
    std::string why;
    intptr_t handle = open_private_file(path.c_str(), how, why);
    if (handle == -1) {
        std::printf("FAIL: %s cannot be written: %s\n", path.c_str(), why.c_str());
        return false;
    }
    DWORD written = 0;
    WriteFile(reinterpret_cast<HANDLE>(handle), "a key line\n", 11, &written, nullptr);
    close_private_file(handle);
    return true;
}

} // namespace

int main()
{
    char temporary[MAX_PATH];
    if (GetTempPathA(sizeof temporary, temporary) == 0)
        return 1;
    std::string folder = std::string(temporary) + "private_file_access_" + std::to_string(GetCurrentProcessId()) + "_" +
                         std::to_string(GetTickCount());
    if (!CreateDirectoryA(folder.c_str(), nullptr)) {
        std::printf("FAIL: cannot make %s\n", folder.c_str());
        return 1;
    }
    const std::string made_new = folder + "\\new.txt";
    const std::string there = folder + "\\there.txt";

    HANDLE old = CreateFileA(there.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (old == INVALID_HANDLE_VALUE) {
        std::printf("FAIL: cannot make %s\n", there.c_str());
        return 1;
    }
    CloseHandle(old);
    problem_of(there, "there already, before");

    bool passed = write_private(made_new, PrivateWrite::replace);
    passed = write_private(there, PrivateWrite::append) && passed;
    for (const std::string *path : {&made_new, &there}) {
        std::string problem = problem_of(*path, path == &made_new ? "made new" : "there already, after");
        if (!problem.empty() && path == &there && under_wine()) {
            std::printf("not checked under Wine, which keeps no list set on a file there already: %s\n",
                        problem.c_str());
        } else if (!problem.empty()) {
            std::printf("FAIL: %s: %s\n", path->c_str(), problem.c_str());
            passed = false;
        }
        DeleteFileA(path->c_str());
    }
    RemoveDirectoryA(folder.c_str());
    if (passed)
        std::printf("passed\n");
    return passed ? 0 : 1;
}
