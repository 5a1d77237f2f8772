#ifndef STROVEN_CAPTURE_WINDOW_H
#define STROVEN_CAPTURE_WINDOW_H

// The class of the hidden window that each live capture on Windows makes.
// Closing it ends that capture in order (the next receive returns 0): the
// library makes it, stop_lockswap and the installer close it (the
// installer's script names the same class: packaging/NSIS.template.in).
const wchar_t CAPTURE_WINDOW_CLASS[] = L"stroven live capture";

#endif
