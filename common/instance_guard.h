#ifndef INSTANCE_GUARD_H
#define INSTANCE_GUARD_H

// A machine-wide marker that one copy of a program runs. The handle is null
// when the program must not go on: another copy holds the marker, or the
// marker could not be made. The system drops the marker when the process
// ends, however it ends.
typedef void *InstanceHandle;

InstanceHandle create_instance_mutex(const char *guid);
void close_instance_mutex(InstanceHandle handle);

#endif
