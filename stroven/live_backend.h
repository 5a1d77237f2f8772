#ifndef STROVEN_LIVE_BACKEND_H
#define STROVEN_LIVE_BACKEND_H

#include "backend.h"

// Live capture of the desktop's keyboards and mice through low-level hooks
// (Windows only). Hooks see no device identity: every keyboard stroke comes
// from keyboard 1 and every mouse stroke from mouse 11.
extern const Backend LIVE_BACKEND;

const DeviceId LIVE_KEYBOARD = FIRST_KEYBOARD;
const DeviceId LIVE_MOUSE = FIRST_MOUSE;

#endif
