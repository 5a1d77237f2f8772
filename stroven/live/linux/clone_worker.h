#ifndef STROVEN_LIVE_LINUX_CLONE_WORKER_H
#define STROVEN_LIVE_LINUX_CLONE_WORKER_H

// Making a uinput clone, removing one, and closing a device that was
// grabbed each keep the kernel busy for tens of milliseconds (more while
// a device is plugged in or out). A thread of the library's own does them,
// one after another in the order asked, so that the reader, which holds the
// capture's lock, never waits for them and no other device's strokes are
// held up. The worker takes no lock of the capture's: it is asked, under
// that lock, and writes `done_fd` (an eventfd in the reader's epoll) when a
// clone asked for is made; the reader then takes it, under the lock.

#include "live/linux/input_device.h"

#include <cstdint>
#include <string>

struct CloneWorker;

// What a clone is made of: the source's capabilities, name and ids, and the
// physical path that carries the library's mark.
struct CloneRequest {
    uint64_t request; // the asker's number for it, handed back with the clone
    std::string uinput_path;
    DeviceCapabilities capabilities;
    std::string name;
    input_id ids;
    std::string phys;
};

// A clone made (fd), or why it could not be (fd -1, error the errno).
struct MadeClone {
    uint64_t request;
    int fd;
    int error;
};

// A thread that takes no signal; null when none could be started.
CloneWorker *start_clone_worker(int done_fd);
// Does what was asked still, then ends the thread; clones made and not
// taken are removed.
void stop_clone_worker(CloneWorker *worker);

// False when there was no memory to ask, or no worker: nothing was asked.
bool ask_for_clone(CloneWorker *worker, const CloneRequest &request);
// Removes a uinput device of the library's (the kernel releases what it
// holds down), or closes a device's descriptor; with no worker (a capture
// that could not be set up) at once.
void remove_device_later(CloneWorker *worker, int uinput_fd);
void close_later(CloneWorker *worker, int fd);

// A clone made since last asked; false when none waits.
bool take_made_clone(CloneWorker &worker, MadeClone &made);

#endif
