#include "copy_rules.h"

bool holder_may_capture(const InstanceHolder &holder, const unsigned long *needed, unsigned int needed_count)
{
    if (!holder.known)
        return false;
    if (holder.uid == 0)
        return true;
    for (unsigned int n = 0; n < needed_count; ++n) {
        bool found = false;
        for (unsigned int g = 0; g < holder.group_count && !found; ++g)
            found = holder.groups[g] == needed[n];
        if (!found)
            return false;
    }
    return true;
}

bool holder_stops_copy(bool as_service, bool holder_can_capture)
{
    return !as_service || holder_can_capture;
}

std::string holder_text(const InstanceHolder &holder, const char *user_name)
{
    if (!holder.known)
        return "a process that does not say who it is";
    std::string user = user_name != nullptr && *user_name != '\0' ? user_name : std::to_string(holder.uid);
    return "user " + user + " (process " + std::to_string(holder.pid) + ")";
}
