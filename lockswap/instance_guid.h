#ifndef INSTANCE_GUID_H
#define INSTANCE_GUID_H

// Names the machine-wide marker that keeps lockswap to one running copy.
extern const char INSTANCE_GUID[];

#endif
