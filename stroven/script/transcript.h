#ifndef STROVEN_TRANSCRIPT_H
#define STROVEN_TRANSCRIPT_H

// The transcript of a script run: one line for each thing the simulated
// system sees, written at once so that a killed program leaves what it did.
//   filter DEVICES MASK        a filter call (devices as ranges: 1-10)
//   direct STROKE              a stroke no filter diverts reached the system
//   sent STROKE[ ; STROKE...]  one send call, its records in order
//   withheld STROKE            at the end: received and never sent on
//   destroyed                  the context was destroyed
// Appended to the file named by STROVEN_TRANSCRIPT, else written to standard
// error. Each line goes out in one write, so programs and contexts that
// share the file interleave whole lines and lose none.

#include "core/file_access.h"

#include <string>

struct Transcript {
    AppendFile out;
    std::string name;    // as messages show it: the path escaped, or 'standard error'
    bool write_failed;   // reported once, at the first failure
};

// The transcript named by STROVEN_TRANSCRIPT. It must not be the stroke
// script being played (`script`, when known): that is refused, as is a
// file that cannot be opened, and the transcript goes to standard error.
Transcript open_transcript(const FileIdentity *script);
Transcript open_transcript_at(const char *path, const FileIdentity *script);
void write_transcript_line(Transcript &transcript, const std::string &line);
void close_transcript(Transcript &transcript);

// "1-10", "11-20", "1,3-4", or "none" for the devices whose bit is set.
std::string format_device_set(unsigned long devices);

#endif
