#ifndef STROVEN_WINDOWS_HOOKS_H
#define STROVEN_WINDOWS_HOOKS_H

// The low-level keyboard and mouse hooks of the Windows capture. A hook
// never waits for the program: it holds a diverted event as a stroke and
// swallows it, and passes every other event on at once.

#include <windows.h>

LRESULT CALLBACK keyboard_hook(int code, WPARAM message, LPARAM data);
LRESULT CALLBACK mouse_hook(int code, WPARAM message, LPARAM data);

#endif
