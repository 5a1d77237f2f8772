#ifndef SERVICE_H
#define SERVICE_H

// How lockswap meets the system that starts it: one copy per machine, the
// exit codes a service manager reads, and the word that capture runs.

#include "instance_guard.h"

// Linux: the folder that the service's unit makes for it alone
// (RuntimeDirectory=lockswap): only the service's user may write there, so
// the lock in it is one no other user can take first.
extern const char SERVICE_FOLDER[];

struct SingleCopy {
    InstanceHandle marker; // the machine-wide marker; null where the service runs past a squatter
    long service_lock;     // the lock in the service's folder, -1 when not the service
};

// Makes sure this is the one copy on the machine, the service's lock first
// where this is the service. False when it must end: another copy runs, or
// the markers cannot be had (on Linux one line on standard error says which,
// naming the holder where the system tells; on Windows nothing is said).
bool take_single_copy(SingleCopy &copy, const char *service_folder, const char *guid);
void release_single_copy(SingleCopy &copy);

// Exit codes. Linux: another copy runs (1: a service manager should not try
// again at once), or live capture could not start (75, EX_TEMPFAIL: at boot
// the devices may not be there yet, so the unit tries again). Windows: 0, a
// copy that cannot run ends silently.
extern const int ANOTHER_COPY_EXIT;
extern const int NO_CAPTURE_EXIT;

// Tells the service manager that capture runs (Linux: READY=1 to the socket
// that $NOTIFY_SOCKET names, when set). Nothing on Windows.
void tell_capture_runs();

#endif
