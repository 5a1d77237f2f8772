#ifndef STROVEN_PAUSE_H
#define STROVEN_PAUSE_H

// A short sleep of the library's own, for polling while a script waits.
void pause_milliseconds(unsigned int milliseconds);

// Polls until something is at the path (see path_exists); false once
// limit_ms have passed on a steady clock without it.
bool wait_for_path(const char *path, unsigned int limit_ms);

#endif
