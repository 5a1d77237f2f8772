#include "core/setting.h"

#include <cstdlib>

const char *library_setting(const char *name)
{
#ifdef __linux__
    // secure_getenv: nullptr in a process the kernel marked secure at exec
    // (AT_SECURE).
    return secure_getenv(name);
#else
    return std::getenv(name);
#endif
}
