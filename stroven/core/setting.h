#ifndef STROVEN_SETTING_H
#define STROVEN_SETTING_H

// The library's settings from the environment (STROVEN_SCRIPT,
// STROVEN_TRANSCRIPT, STROVEN_READY, STROVEN_DEV). A process that runs with
// more rights than the user who started it (set-user-ID, set-group-ID, file
// capabilities) ignores them, so that no user steers it to read or write a
// file of their choice: nullptr then, as when the variable is not set.
const char *library_setting(const char *name);

#endif
