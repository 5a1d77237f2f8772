#ifndef INSTANCE_GUARD_H
#define INSTANCE_GUARD_H

// A machine-wide marker that one copy of a program runs. The handle is null
// when the program must not go on: another copy holds the marker, or the
// marker could not be made. The system drops the marker when the process
// ends, however it ends.
typedef void *InstanceHandle;

InstanceHandle create_instance_mutex(const char *guid);
void close_instance_mutex(InstanceHandle handle);

// Linux: who holds the marker that create_instance_mutex found taken, as far
// as the system tells. A copy listens on its marker, so that a later one
// learns by connecting whose it is; a process that only took the name says
// nothing (known false).
enum { HOLDER_GROUPS_MAX = 64 };

struct InstanceHolder {
    bool known;
    long pid;
    unsigned long uid;
    // Its primary group and its supplementary groups, as many as fit.
    unsigned long groups[HOLDER_GROUPS_MAX];
    unsigned int group_count;
};

InstanceHolder find_instance_holder(const char *guid);

#endif
