#include "live/windows/foreground_reach.h"

bool foreground_out_of_reach(unsigned long own_process, long own_level, unsigned long foreground_process,
                             IntegrityLookup lookup)
{
    if (own_level == INTEGRITY_UNKNOWN || foreground_process == 0 || foreground_process == own_process)
        return false;
    long level = lookup(foreground_process);
    return level == INTEGRITY_UNKNOWN || level > own_level;
}
