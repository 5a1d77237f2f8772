#ifndef STROVEN_FOREGROUND_REACH_H
#define STROVEN_FOREGROUND_REACH_H

// Whether the Windows live hooks may take strokes while a given process has the
// foreground. The system keeps a program's input away from the windows of
// processes of higher integrity (elevated ones): its low-level hooks may not
// be called for them, and what it injects into them is refused without an
// error. A stroke taken then could not be re-injected and would be lost, so
// while such a window has the foreground the hooks pass every event on
// untouched. The backend looks this up when the foreground changes, never
// per event.

// A process's integrity level as the system numbers it (the last part of its
// token's mandatory label: 0x2000 medium, 0x3000 high), or INTEGRITY_UNKNOWN.
const long INTEGRITY_UNKNOWN = -1;

typedef long (*IntegrityLookup)(unsigned long process_id);

// The system's look-up (Windows only: process_integrity.cpp).
long process_integrity(unsigned long process_id);

// True when the hooks must let everything pass while `foreground_process`
// (0: no foreground window) has the foreground. Chosen for the cases the
// levels leave open: when our own level is unknown the system has no levels
// (Windows XP) and keeps nothing from us; a foreground process whose level
// cannot be read is taken as out of reach, as not remapping loses no key.
bool foreground_out_of_reach(unsigned long own_process, long own_level, unsigned long foreground_process,
                             IntegrityLookup lookup);

#endif
