#ifndef STROVEN_TRANSCRIPT_H
#define STROVEN_TRANSCRIPT_H

// The transcript of a script run: one line for each thing the simulated
// system sees, flushed at once so that a killed program leaves what it did.
//   filter DEVICES MASK        a filter call (devices as ranges: 1-10)
//   direct STROKE              a stroke no filter diverts reached the system
//   sent STROKE[ ; STROKE...]  one send call, its records in order
//   withheld STROKE            at the end: received and never sent on
//   destroyed                  the context was destroyed
// Written to the file named by STROVEN_TRANSCRIPT, else standard error.

#include <cstdio>
#include <string>

struct Transcript {
    std::FILE *out;
    bool owned;
};

Transcript open_transcript();
void write_transcript_line(Transcript &transcript, const std::string &line);
void close_transcript(Transcript &transcript);

// "1-10", "11-20", "1,3-4", or "none" for the devices whose bit is set.
std::string format_device_set(unsigned long devices);

#endif
