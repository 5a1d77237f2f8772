// stall_wait.so: preloaded into a program under test (input_driver's
// "stallable" runs), it stands in front of the library's stroven_wait and
// holds the program, once a wait has returned a stroke, for as long as the
// file named by INPUT_DRIVER_STALL_FILE exists: a program that is late to
// take its strokes, while the library's reader goes on queueing them (a
// program stopped whole would stop the reader too). Never installed.

#include "stroven.h"

#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace {

const useconds_t POLL_US = 1000;

typedef DeviceId (*WaitFunction)(CaptureContext);

WaitFunction library_wait()
{
    static WaitFunction found = reinterpret_cast<WaitFunction>(dlsym(RTLD_NEXT, "stroven_wait"));
    return found;
}

} // namespace

extern "C" DeviceId stroven_wait(CaptureContext context)
{
    WaitFunction wait = library_wait();
    if (wait == nullptr)
        return 0; // no library behind: as a capture that has ended
    DeviceId device = wait(context);
    static const char *stall_file = getenv("INPUT_DRIVER_STALL_FILE");
    while (stall_file != nullptr && access(stall_file, F_OK) == 0)
        usleep(POLL_US);
    return device;
}
