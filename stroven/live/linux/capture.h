#ifndef STROVEN_LIVE_LINUX_CAPTURE_H
#define STROVEN_LIVE_LINUX_CAPTURE_H

// Live capture on Linux, below the display server: the library reads the
// keyboards and mice of /dev/input itself. A device is grabbed only while a
// filter diverts some of its strokes (grab.h); a grabbed device gets a
// uinput clone with its name, ids and capabilities, and a reader thread of
// the library (reader.h) hands each stroke that is diverted to the program
// and writes everything else to the clone at once (device_events.h), so input
// never waits for the program. Strokes sent go out through the clone of the
// device they name, or through a device of the library's own (send.h).
// Devices come and go (hotplug.h). Every device the library makes carries
// this process's mark in its physical path, and is never read by it.
//
// This header is the record all of those share, and the epolls they watch.

#include "core/devices.h"
#include "live/linux/clone_worker.h"
#include "live/linux/device_numbers.h"
#include "live/linux/event_batch.h"
#include "live/linux/input_device.h"
#include "live/panic_chord.h"
#include "live/stroke_hold.h"

#include <linux/input.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

inline constexpr std::size_t KEY_BYTES = BATCH_KEY_BYTES;
// Events of one frame kept; a longer frame goes out in parts.
inline constexpr std::size_t FRAME_ROOM = 64;
// Events taken from a device in one read; the reader reads until none wait.
inline constexpr std::size_t READ_EVENTS = 64;
// Events a device grabbed may report while its clone is made (tens of
// milliseconds, far longer on a busy machine), kept by the library: the
// kernel's buffer of a keyboard holds 64, some twenty strokes.
inline constexpr std::size_t EARLY_ROOM = 4096;

// What the epolls hand back: one of these, or a device's serial shifted up
// by SERIAL_SHIFT, its low bit set for the device's clone. The reader's
// epoll holds the stop, the signal, the inotify, the clones, the clone
// worker's wake-up, the epoll of the devices and the panic chord's socket;
// the program's holds the devices and its wake-up.
inline constexpr uint64_t TAG_STOP = 1, TAG_SIGNAL = 2, TAG_INOTIFY = 3, TAG_DEVICES = 4, TAG_WAKE = 5,
                          TAG_CLONES = 6, TAG_RELAY = 7;
inline constexpr int SERIAL_SHIFT = 3;

enum class GrabState {
    idle,    // no filter diverts its strokes: it reaches the system directly
    pending, // to be grabbed once none of its keys or buttons is down
    cloning, // grabbed, its clone being made (clone_worker.h): its events are kept for it
    grabbed,
    refused, // grabbed by another program, or no clone could be made: left alone
};

// An event node the library reads: a keyboard, a mouse, or both.
struct Node {
    uint64_t serial;
    std::string name; // eventN
    std::string path;
    int fd;
    bool writable;     // opened to write too: its LEDs can be set
    DeviceIdentity identity;
    DeviceCapabilities capabilities;
    DeviceId keyboard; // 0 when it is none, or an eleventh
    DeviceId mouse;
    GrabState state;
    int clone_fd;
    bool watched;      // its fd is in the reader's epoll
    timespec grab_time;
    uint64_t clone_request; // while cloning: the number of the clone asked for
    std::vector<input_event> early; // while cloning: read since the grab (EARLY_ROOM, made at the first)
    std::size_t early_count;
    bool dropping;     // its buffer overflowed: events are dropped up to the next SYN_REPORT
    PanicChord chord;  // the way out, as the keyboard itself gives its keys
    uint8_t seen_down[KEY_BYTES];  // keys down as the device reported them
    uint8_t clone_down[KEY_BYTES]; // keys the clone holds down
    input_event frame[FRAME_ROOM];
    std::size_t frame_count;
};

// A node plugged in that could not be opened yet: udev may still be setting
// its permissions. Told if it still cannot be opened at its deadline.
struct UnopenedNode {
    std::string name;
    long long deadline_ms; // CLOCK_MONOTONIC
};

// A uinput device of the library's own, for strokes sent with no clone to go through.
struct LibraryDevice {
    int fd;
    uint8_t down[KEY_BYTES];
};

struct LinuxCapture {
    const DeviceMasks *masks;
    StrokeHold *hold;
    long pid;
    std::string uinput_path;
    std::string input_dir;
    std::string sysfs_input_dir; // sysfs's class/input, where each node's phys can be read
    // Held by the reader while it handles what epoll gave it, by filter
    // calls and by sends: guards everything below.
    std::mutex lock;
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<std::string> passed_over;  // nodes not to open again: the library's own, or no keyboard nor mouse
    std::vector<std::string> reported;     // nodes whose failure to open was told already
    std::vector<UnopenedNode> unopened;    // plugged in, not openable yet
    DeviceNumbers numbers;
    uint64_t next_serial;
    uint64_t next_clone_request;
    CloneWorker *clone_worker;
    int clones_fd; // the worker's: a clone asked for is made
    LibraryDevice keyboard, mouse, pointer;
    bool strokes_held; // the reader held strokes: it wakes the program once it lets go of the lock
    int epoll_fd;      // the reader's
    int devices_fd;    // the devices read: in the reader's epoll while no program thread reads them
    int waiting_fd;    // the program's, while it waits: the devices and program_wake_fd
    int program_wake_fd;
    int program_readers; // program threads waiting that read the devices
    int inotify_fd, stop_fd, signal_fd;
    bool signals_taken;
    int relay_fd;            // where another program's panic chord is heard (chord_relay.h); -1: none;
                             // set before the reader starts, closed after it ends
    std::string relay_name;
    bool ended;              // by the panic chord: nothing is grabbed again
    bool write_failure_told; // a failed write to a device is told once
    std::thread reader;
};

// One line on stderr, "stroven: " first: the capture goes on, or tells why it cannot.
void report_capture_problem(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A write to a device failed (errno set): told the first time only, since
// every stroke after it may fail the same way.
void tell_write_failure(LinuxCapture &capture, const char *device);

// A device as messages name it: its node and its name, each escaped, since
// a name is whatever the device says it is (terminal escapes too).
std::string shown_device(const Node &node);

// An epoll then hands back `tag` whenever `fd` can be read; until removed.
void add_to_epoll(int epoll_fd, int fd, uint64_t tag);
void remove_from_epoll(int epoll_fd, int fd);

#endif
