// The integrity level of a process, from its token's mandatory label.

#include "live/windows/foreground_reach.h"

#include <windows.h>

#ifndef PROCESS_QUERY_LIMITED_INFORMATION
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
#endif

long process_integrity(unsigned long process_id)
{
    // Limited query rights: granted for elevated processes too (Windows
    // Vista and later; Windows XP refuses them, and has no levels).
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (process == nullptr)
        return INTEGRITY_UNKNOWN;
    long level = INTEGRITY_UNKNOWN;
    HANDLE token = nullptr;
    if (OpenProcessToken(process, TOKEN_QUERY, &token)) {
        // The label and its SID, in fixed room: a SID takes at most 68 bytes.
        union {
            TOKEN_MANDATORY_LABEL label;
            unsigned char bytes[sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE];
        } room;
        DWORD size = 0;
        if (GetTokenInformation(token, TokenIntegrityLevel, &room, sizeof room, &size)) {
            PSID sid = room.label.Label.Sid;
            UCHAR parts = *GetSidSubAuthorityCount(sid);
            if (parts > 0)
                level = static_cast<long>(*GetSidSubAuthority(sid, parts - 1u));
        }
        CloseHandle(token);
    }
    CloseHandle(process);
    return level;
}
