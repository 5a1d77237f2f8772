#ifndef STROVEN_CHORD_RELAY_RULES_H
#define STROVEN_CHORD_RELAY_RULES_H

// The panic chord ends every program on the library at once, not only the
// one that sees the keys (chord_relay.h carries it between processes). These
// are its pure rules: the names the live contexts bind, how the one that saw
// the chord finds the others in the system's list of Unix sockets, and what
// a message must carry to count.
//
// A message counts only when it carries the descriptor of an input event
// device, open to read or write: proof that its sender could read the
// keyboards itself (root, or the input group), so no one else can end a
// capture this way. The sender revokes that descriptor first (EVIOCREVOKE),
// so whoever receives it, even a process that bound such a name to listen,
// can read nothing through it.

#include <cstddef>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

// Every live context's socket is named with this prefix (an abstract name:
// no file, nothing left behind).
extern const char CHORD_RELAY_PREFIX[];
// The one byte a message carries.
inline constexpr unsigned char CHORD_RELAY_BYTE = 'P';

// The name of the context of process `pid`; `attempt` makes another one
// when that name is taken (a process of another PID namespace, or a squatter).
std::string chord_relay_name(long pid, int attempt);

// The abstract address of `name` (cut to what fits); its length.
socklen_t abstract_address(const std::string &name, sockaddr_un &address);

// The word as sendmsg takes it: the one byte, to the socket `name`,
// carrying the descriptor `fd` (none when -1). It points into itself: made
// in place, never copied.
struct ChordWord {
    sockaddr_un address;
    unsigned char byte;
    iovec data;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message;
};
void make_chord_word(ChordWord &word, const std::string &name, int fd);

// A line of /proc/self/net/unix: the abstract name of a datagram socket
// bound with the prefix ("@" dropped) into `name`, or false.
bool chord_relay_of_line(const char *line, std::size_t length, std::string &name);

// Whether a descriptor received, as fstat and F_GETFL describe it, is proof
// of reading the keyboards: a character device of the input subsystem, not
// an O_PATH descriptor (which anyone may open without reading rights).
bool proves_input_access(mode_t mode, dev_t device, int status_flags);

#endif
