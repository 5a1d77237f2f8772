#ifndef STROVEN_CAPTURE_WINDOW_H
#define STROVEN_CAPTURE_WINDOW_H

// The class of the hidden window that each live capture on Windows makes.
// Closing it ends that capture in order (the next receive returns 0): the
// library makes it, stop_lockswap and the installer close it (the
// installer's script names the same class: packaging/NSIS.template.in).
const wchar_t CAPTURE_WINDOW_CLASS[] = L"stroven live capture";

// The message (RegisterWindowMessage) that the capture which saw the panic
// chord posts to every other capture's window: it ends that capture too,
// and can do nothing else.
const wchar_t PANIC_CHORD_MESSAGE[] = L"stroven panic chord";

#endif
