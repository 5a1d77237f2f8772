#ifndef STROVEN_INJECTION_TAG_H
#define STROVEN_INJECTION_TAG_H

// What the live backend puts in the extra information of every input it
// injects. Its hooks pass an input with this tag straight on, so the
// library's own strokes are never diverted again: not to the context that
// sent them, and not to another program on the library either, which could
// otherwise bounce strokes between two programs without end.
const unsigned long STROVEN_INJECTION_TAG = 0x5354524FUL; // "STRO"

#endif
