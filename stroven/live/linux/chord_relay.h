#ifndef STROVEN_CHORD_RELAY_H
#define STROVEN_CHORD_RELAY_H

// The panic chord between processes (the rules are in chord_relay_rules.h).
// Chosen: each live context binds an abstract Unix datagram socket of its
// own, named with a fixed prefix and its process id; the one that sees the
// chord finds the others in /proc/self/net/unix (which lists every bound
// name of the network namespace, and which a service's sandbox leaves
// readable: ProtectProc=invisible and ProcSubset=pid hide other processes,
// not this list), and sends each a one-byte message carrying, as proof, the
// descriptor of the keyboard it saw the chord on, revoked first. A receiver
// only ends its capture: the message carries no stroke, and nothing it
// holds is ever read, so it can neither inject, read nor delay a key. It is
// read by the reader thread outside the capture's lock, a few messages at a
// time, so even a flood of them holds no device up; the per-stroke path
// never looks at it.

#include <string>

// The context's socket, bound under a name of its own (into `name`); -1,
// with errno set, when none can be made: the chord of another program then
// does not end this one.
int open_chord_relay(long pid, std::string &name);

// From the thread that saw the chord: revokes `device_fd` (nothing can be
// read through it after that, here or where it is sent), then sends it to
// every other context's socket. Nothing is sent when the revoke fails.
void relay_chord(int relay_fd, const std::string &own_name, int device_fd);

// Takes the messages waiting on the socket (a few at most) and closes every
// descriptor they carry; true when one of them counts.
bool chord_relayed(int relay_fd);

#endif
