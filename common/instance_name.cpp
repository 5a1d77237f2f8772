#include "instance_name.h"

#include <cstdio>
#include <cstring>

bool compose_instance_name(const char *guid, char (&name)[INSTANCE_NAME_SIZE])
{
    name[0] = '\0';
    if (guid == nullptr)
        return false;
    int length = std::snprintf(name, sizeof name, "Global\\{%s}", guid);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof name) {
        name[0] = '\0';
        return false;
    }
    return true;
}
