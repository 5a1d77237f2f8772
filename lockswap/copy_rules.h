#ifndef COPY_RULES_H
#define COPY_RULES_H

// When another process holds lockswap's machine-wide single-copy marker:
// whether this copy ends, and how the holder is named in the line that says
// so. Any user can take the marker's name first; only a holder that could
// capture the keyboards as the service does (root, or a member of every
// group the service was given) can be another copy.

#include "instance_guard.h"

#include <string>

// Whether the holder could capture: it is root, or its groups include each
// of `needed` (the groups this process was given to capture with). A holder
// that does not say who it is could be anyone.
bool holder_may_capture(const InstanceHolder &holder, const unsigned long *needed, unsigned int needed_count);

// Whether a holder keeps this copy from running. The service, whose own
// lock (in a folder no other user may write) is held already, runs past a
// holder that cannot capture (or does not say who it is); a copy started
// by hand runs only where no one holds the marker.
bool holder_stops_copy(bool as_service, bool holder_can_capture);

// "user alice (process 1234)", with the uid where it has no name;
// "a process that does not say who it is" for one that did not answer.
std::string holder_text(const InstanceHolder &holder, const char *user_name);

#endif
