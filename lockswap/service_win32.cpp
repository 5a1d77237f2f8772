// On Windows a named mutex alone keeps lockswap to one copy, and a copy that
// cannot run ends silently with exit code 0: no service manager reads it.
#include "service.h"

const char SERVICE_FOLDER[] = "";
const int ANOTHER_COPY_EXIT = 0;
const int NO_CAPTURE_EXIT = 0;

bool take_single_copy(SingleCopy &copy, const char *, const char *guid)
{
    copy.service_lock = -1;
    copy.marker = create_instance_mutex(guid);
    return copy.marker != nullptr;
}

void release_single_copy(SingleCopy &copy)
{
    close_instance_mutex(copy.marker);
    copy.marker = nullptr;
}

void tell_capture_runs() {}
