#ifndef STOP_REQUEST_H
#define STOP_REQUEST_H

// A console program's ending on request: Ctrl+C, Ctrl+Break or closing the
// console on Windows; SIGINT, SIGTERM or SIGHUP on Linux. A request never
// ends the process at once: it asks the capture loop to leave, so that the
// program destroys its context and nothing stays diverted. The loop sees
// the request before its next wait, so the stroke it holds is still passed
// on. A second request of the same kind ends the process as the system's
// default would, for a capture that delivers nothing more.

// Installs the handlers; call it before the capture context is made, so
// that a library which handles these requests itself (the Linux live
// capture ends on SIGINT and SIGTERM) puts its handler in front of these
// and hands the requests on to them: the library's ending is what wakes a
// loop that waits for strokes.
// The first request writes `notice` (a whole line, kept by the caller for
// the whole run) on standard error at once, so the user knows it was heard.
void watch_stop_requests(const char *notice);

// Whether a stop was requested.
bool stop_requested();

// The program has left its loop and destroyed its context.
void note_capture_closed();

#endif
