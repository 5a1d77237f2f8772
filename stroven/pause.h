#ifndef STROVEN_PAUSE_H
#define STROVEN_PAUSE_H

// A short sleep of the library's own, for polling while a script waits.
void pause_milliseconds(unsigned int milliseconds);

#endif
