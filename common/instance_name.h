#ifndef INSTANCE_NAME_H
#define INSTANCE_NAME_H

#include <cstddef>

enum { INSTANCE_NAME_SIZE = 256 };

// Writes "Global\{" guid "}" into name (INSTANCE_NAME_SIZE bytes). A guid too
// long for the buffer is refused rather than cut short, since a shortened
// name could mark some other program's copy: the result is then false.
bool compose_instance_name(const char *guid, char (&name)[INSTANCE_NAME_SIZE]);

#endif
