#ifndef STROVEN_CAPTURE_SIGNALS_H
#define STROVEN_CAPTURE_SIGNALS_H

// The signals a live capture on Linux takes over while it runs. SIGTERM and
// SIGINT end the capture in order (the next receive returns 0, so a program
// under a service manager stops cleanly): their handler writes to the
// eventfd given, which the capture thread watches, and then hands the
// signal on to the handler the program had installed before, if any (its
// own stop request), so that both see it; their default action, ending the
// process, is what the orderly end replaces. One that the process ignores
// (SIGINT in a background job) is left ignored. SIGTSTP, SIGTTIN and
// SIGTTOU are ignored: a Ctrl+Z passed on to the program's own terminal
// must not freeze the process while it holds the keyboard.

// False when another capture holds the signals already.
bool take_capture_signals(int wake_fd);
// Puts back the handlers there were before, and returns once no handler
// can write to the eventfd any more: the caller may close it then.
void restore_capture_signals();

#endif
