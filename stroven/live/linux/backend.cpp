// Live capture on Linux, below the display server: the library reads the
// keyboards and mice of /dev/input itself. A device is grabbed only while a
// filter diverts some of its strokes; a grabbed device gets a uinput clone
// with its name, ids and capabilities, and a reader thread of the library
// hands each stroke that is diverted to the program and writes everything
// else to the clone at once, so input never waits for the program. While
// the program waits with nothing held, its own thread reads the devices in
// the reader's stead, so that a diverted stroke reaches it with no hand-over
// between threads. Strokes
// sent go out through the clone of the device they name, or through a
// device of the library's own. Every device the library makes carries this
// process's mark in its physical path, and is never read by it.

#include "core/live_backend.h"

#include "live/linux/capture_signals.h"
#include "live/linux/device_numbers.h"
#include "core/devices.h"
#include "live/linux/evdev_io.h"
#include "live/linux/input_device.h"
#include "live/linux/input_frames.h"
#include "live/stroke_hold.h"
#include "core/setting.h"
#include "stroke_text.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::size_t KEY_BYTES = KEY_MAX / 8 + 1;
// Events of one frame kept; a longer frame goes out in parts.
const std::size_t FRAME_ROOM = 64;
// Events taken from a device in one read; the reader reads until none wait.
const std::size_t READ_EVENTS = 64;
const int EPOLL_BATCH = 16;
// Events laid out for one write when the program sends.
const std::size_t SEND_ROOM = 64;

const char FIX_UINPUT[] = "load the uinput module (modprobe uinput), and run as root or in the "
                          "uinput group that packaging/ makes (60-stroven-uinput.rules)";
const char FIX_INPUT[] = "run as root or in the input group";

// What the epolls hand back: one of these, or a device's serial shifted up
// by SERIAL_SHIFT, its low bit set for the device's clone. The reader's
// epoll holds the stop, the signal, the inotify, the clones and the epoll of
// the devices; the program's holds the devices and its wake-up.
const uint64_t TAG_STOP = 1, TAG_SIGNAL = 2, TAG_INOTIFY = 3, TAG_DEVICES = 4, TAG_WAKE = 5;
const int SERIAL_SHIFT = 3;

enum class GrabState {
    idle,    // no filter diverts its strokes: it reaches the system directly
    pending, // to be grabbed once none of its keys or buttons is down
    grabbed,
    refused, // grabbed by another program, or no clone could be made: left alone
};

struct Node {
    uint64_t serial;
    std::string name; // eventN
    std::string path;
    int fd;
    DeviceIdentity identity;
    DeviceCapabilities capabilities;
    DeviceId keyboard; // 0 when it is none, or an eleventh
    DeviceId mouse;
    GrabState state;
    int clone_fd;
    bool watched;      // its fd is in the reader's epoll
    timespec grab_time;
    bool dropping;     // its buffer overflowed: events are dropped up to the next SYN_REPORT
    uint8_t seen_down[KEY_BYTES];  // keys down as the device reported them
    uint8_t clone_down[KEY_BYTES]; // keys the clone holds down
    input_event frame[FRAME_ROOM];
    std::size_t frame_count;
};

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
    // Held by the reader while it handles what epoll gave it, by filter
    // calls and by sends: guards everything below.
    std::mutex lock;
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<std::string> passed_over;  // nodes not to open again: the library's own, or no keyboard nor mouse
    std::vector<std::string> reported;     // nodes whose failure to open was told already
    DeviceNumbers numbers;
    uint64_t next_serial;
    LibraryDevice keyboard, mouse, pointer;
    bool strokes_held; // the reader held strokes: it wakes the program once it lets go of the lock
    int epoll_fd;      // the reader's
    int devices_fd;    // the devices read: in the reader's epoll while no program thread reads them
    int waiting_fd;    // the program's, while it waits: the devices and program_wake_fd
    int program_wake_fd;
    int program_readers; // program threads waiting that read the devices
    int inotify_fd, stop_fd, signal_fd;
    bool signals_taken;
    std::thread reader;
};

void report(const char *format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "stroven: %s\n", line);
    std::fflush(stderr);
}

// A device as messages name it: its node and its name, each escaped, since
// a name is whatever the device says it is (terminal escapes too).
std::string shown_device(const Node &node)
{
    return shown_path(node.path) + " (" + shown_word(node.identity.name) + ")";
}

bool listed(const std::vector<std::string> &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

void unlist(std::vector<std::string> &names, const std::string &name)
{
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

timespec now()
{
    timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return time;
}

bool happened_before(const input_event &event, const timespec &time)
{
    long long event_us = static_cast<long long>(event.input_event_sec) * 1000000 + event.input_event_usec;
    long long time_us = static_cast<long long>(time.tv_sec) * 1000000 + time.tv_nsec / 1000;
    return event_us < time_us;
}

input_event frame_end()
{
    return make_event(EV_SYN, SYN_REPORT, 0);
}

// --- the epolls -------------------------------------------------------------

void watch(int epoll_fd, int fd, uint64_t tag)
{
    epoll_event event;
    std::memset(&event, 0, sizeof event);
    event.events = EPOLLIN;
    event.data.u64 = tag;
    epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &event);
}

void unwatch(int epoll_fd, int fd)
{
    epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
}

// A device is watched by the epoll of the devices, which the reader
// watches, and by the program's, so that either thread may read it.
void watch_node(LinuxCapture &capture, Node &node)
{
    if (!node.watched) {
        watch(capture.devices_fd, node.fd, node.serial << SERIAL_SHIFT);
        watch(capture.waiting_fd, node.fd, node.serial << SERIAL_SHIFT);
    }
    node.watched = true;
}

void unwatch_node(LinuxCapture &capture, Node &node)
{
    if (node.watched) {
        unwatch(capture.devices_fd, node.fd);
        unwatch(capture.waiting_fd, node.fd);
    }
    node.watched = false;
}

// --- grabbing ---------------------------------------------------------------

void drop_clone(LinuxCapture &capture, Node &node)
{
    if (node.clone_fd < 0)
        return;
    unwatch(capture.epoll_fd, node.clone_fd);
    destroy_uinput_device(node.clone_fd); // the kernel releases what it holds down
    node.clone_fd = -1;
}

// Reads away what the device has reported so far: it reached the system.
void drain(Node &node)
{
    input_event events[READ_EVENTS];
    while (read(node.fd, events, sizeof events) > 0) {
    }
}

bool make_clone(LinuxCapture &capture, Node &node)
{
    if (node.clone_fd >= 0)
        return true;
    node.clone_fd = create_uinput_device(capture.uinput_path, node.capabilities, node.identity.name,
                                         node.identity.ids, marked_phys(capture.pid, node.identity.phys));
    if (node.clone_fd < 0) {
        report("cannot make a clone of %s through %s: %s; left alone", shown_device(node).c_str(),
               shown_path(capture.uinput_path).c_str(), std::strerror(errno));
        return false;
    }
    std::memset(node.clone_down, 0, sizeof node.clone_down);
    watch(capture.epoll_fd, node.clone_fd, (node.serial << SERIAL_SHIFT) | 1);
    return true;
}

// Grabs the device once none of its keys or buttons is down, so that a key
// held now (the Enter that started the program) or a button held in a drag
// is not left down in the desktop; until then its input reaches the system.
// What the device reported before the grab took hold reached the system
// too: frames stamped earlier are dropped. The clone is made once the grab
// holds (what comes meanwhile waits in the device's buffer), so that a
// device grabbed by another program never gets one.
void try_grab(LinuxCapture &capture, Node &node)
{
    drain(node);
    if (any_key_down(node.fd)) {
        node.state = GrabState::pending;
        watch_node(capture, node);
        return;
    }
    if (ioctl(node.fd, EVIOCGRAB, 1) < 0) {
        if (errno == EBUSY)
            report("%s is grabbed by another program; skipped", shown_device(node).c_str());
        else
            report("cannot grab %s: %s; skipped", shown_device(node).c_str(), std::strerror(errno));
        node.state = GrabState::refused;
        unwatch_node(capture, node);
        return;
    }
    node.grab_time = now();
    if (any_key_down(node.fd)) { // went down while the grab took hold
        ioctl(node.fd, EVIOCGRAB, 0);
        node.state = GrabState::pending;
        watch_node(capture, node);
        return;
    }
    if (!make_clone(capture, node)) {
        ioctl(node.fd, EVIOCGRAB, 0);
        node.state = GrabState::refused;
        unwatch_node(capture, node);
        return;
    }
    node.state = GrabState::grabbed;
    std::memset(node.seen_down, 0, sizeof node.seen_down);
    node.frame_count = 0;
    node.dropping = false;
    watch_node(capture, node);
}

void let_go(LinuxCapture &capture, Node &node)
{
    if (node.state == GrabState::grabbed)
        ioctl(node.fd, EVIOCGRAB, 0);
    unwatch_node(capture, node);
    drop_clone(capture, node);
    node.state = GrabState::idle;
    node.frame_count = 0;
}

bool diverted_by_filters(const LinuxCapture &capture, const Node &node)
{
    return (node.keyboard != 0 && capture.masks->mask[node.keyboard].load() != 0) ||
           (node.mouse != 0 && capture.masks->mask[node.mouse].load() != 0);
}

// A device is grabbed exactly while a filter diverts some of its strokes.
void follow_filters(LinuxCapture &capture, Node &node)
{
    bool wanted = diverted_by_filters(capture, node);
    if (wanted && node.state == GrabState::idle)
        try_grab(capture, node);
    else if (!wanted && (node.state == GrabState::grabbed || node.state == GrabState::pending))
        let_go(capture, node);
}

// --- a grabbed device's events ----------------------------------------------

bool hold_for_program(LinuxCapture &capture, DeviceId device, const StrokeBuffer &stroke)
{
    bool held = hold_or_pass_quietly(*capture.hold, device, stroke);
    capture.strokes_held = capture.strokes_held || held;
    return held;
}

bool divert_key(LinuxCapture &capture, const Node &node, const input_event &event)
{
    if (node.keyboard == 0 || event.type != EV_KEY || is_mouse_button(event.code))
        return false;
    StrokeBuffer stroke;
    std::memset(&stroke, 0, sizeof stroke);
    return key_stroke_of_event(event, stroke.key) && hold_for_program(capture, node.keyboard, stroke);
}

bool divert_mouse(LinuxCapture &capture, const Node &node)
{
    StrokeBuffer stroke;
    std::memset(&stroke, 0, sizeof stroke);
    return node.mouse != 0 && mouse_stroke_of_frame(node.frame, node.frame_count, stroke.mouse) &&
           hold_for_program(capture, node.mouse, stroke);
}

// One frame: its strokes that a filter diverts go to the program; the rest
// goes out through the clone at once, in one write.
void handle_frame(LinuxCapture &capture, Node &node)
{
    for (std::size_t i = 0; i < node.frame_count; ++i)
        note_key_event(node.seen_down, node.frame[i]);
    bool mouse_held = divert_mouse(capture, node);
    input_event out[FRAME_ROOM + 1];
    std::size_t count = 0;
    bool changes = false; // an event besides the scan codes that come with keys
    for (std::size_t i = 0; i < node.frame_count; ++i) {
        const input_event &event = node.frame[i];
        if ((mouse_held && carried_by_mouse_stroke(event)) || divert_key(capture, node, event))
            continue;
        out[count++] = event;
        changes = changes || event.type != EV_MSC;
    }
    node.frame_count = 0;
    if (!changes)
        return;
    out[count++] = frame_end();
    write_events(node.clone_fd, out, count);
    for (std::size_t i = 0; i < count; ++i)
        note_key_event(node.clone_down, out[i]);
}

// After an overflow the keys are set right from what the device holds now:
// each key whose release was lost is released (through the program when a
// filter diverts it), so none is left down.
void resynchronise(LinuxCapture &capture, Node &node)
{
    uint8_t now_down[KEY_BYTES];
    if (!read_keys_down(node.fd, now_down))
        return;
    do {
        node.frame_count = resync_key_events(node.seen_down, now_down, node.frame, FRAME_ROOM);
        handle_frame(capture, node);
    } while (std::memcmp(node.seen_down, now_down, KEY_BYTES) != 0);
}

void handle_event(LinuxCapture &capture, Node &node, const input_event &event)
{
    if (event.type == EV_SYN && event.code == SYN_DROPPED) {
        node.dropping = true;
        node.frame_count = 0;
        return;
    }
    if (node.dropping) {
        if (event.type == EV_SYN && event.code == SYN_REPORT) {
            node.dropping = false;
            resynchronise(capture, node);
        }
        return;
    }
    if (happened_before(event, node.grab_time))
        return;
    // LED and sound events on a device are the echo of what the system set.
    if (event.type == EV_LED || event.type == EV_SND)
        return;
    if (event.type == EV_SYN) {
        if (event.code == SYN_REPORT)
            handle_frame(capture, node);
        return;
    }
    if (node.frame_count == FRAME_ROOM)
        handle_frame(capture, node);
    node.frame[node.frame_count++] = event;
}

Node *node_of_serial(LinuxCapture &capture, uint64_t serial)
{
    for (auto &node : capture.nodes) {
        if (node->serial == serial)
            return node.get();
    }
    return nullptr;
}

void remove_node(LinuxCapture &capture, const std::string &name)
{
    auto found = std::find_if(capture.nodes.begin(), capture.nodes.end(),
                              [&](const std::unique_ptr<Node> &node) { return node->name == name; });
    if (found == capture.nodes.end())
        return;
    Node &node = **found;
    let_go(capture, node);
    close(node.fd);
    // Its number waits for it to come back; what it queued stays for the program.
    free_number(capture.numbers, node.keyboard);
    free_number(capture.numbers, node.mouse);
    capture.nodes.erase(found);
}

// Reads all that the device has for us, then handles it.
void read_node(LinuxCapture &capture, Node &node)
{
    input_event events[READ_EVENTS];
    for (;;) {
        ssize_t got = read(node.fd, events, sizeof events);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ENODEV)
                remove_node(capture, node.name); // unplugged: nothing ends
            return;
        }
        std::size_t count = static_cast<std::size_t>(got) / sizeof(input_event);
        if (node.state == GrabState::grabbed) {
            for (std::size_t i = 0; i < count; ++i)
                handle_event(capture, node, events[i]);
        }
        if (count < READ_EVENTS)
            break;
    }
    if (node.state == GrabState::pending)
        try_grab(capture, node);
}

// The system sets the LEDs of the clone (Caps Lock): the device shows them.
void forward_leds(Node &node)
{
    input_event events[16], out[17];
    ssize_t got;
    while ((got = read(node.clone_fd, events, sizeof events)) > 0) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(got) / sizeof(input_event); ++i) {
            if (events[i].type == EV_LED || events[i].type == EV_SND)
                out[count++] = events[i];
        }
        if (count > 0) {
            out[count++] = frame_end();
            write_events(node.fd, out, count);
        }
    }
}

// --- finding devices ----------------------------------------------------------

enum class Found { device, not_ours, failed };

DeviceId number_role(LinuxCapture &capture, const Node &node, bool keyboard)
{
    DeviceId number = assign_number(capture.numbers, keyboard, node.identity);
    if (number == 0)
        report("%s: a %s past the tenth; left alone", shown_device(node).c_str(), keyboard ? "keyboard" : "mouse");
    return number;
}

// Opens an event node and takes it on when it is a keyboard or a mouse that
// the library did not make. `tell_failure` false keeps quiet about a node
// that cannot be opened (yet: udev may still be setting its permissions).
Found add_node(LinuxCapture &capture, const std::string &name, bool tell_failure)
{
    if (listed(capture.passed_over, name))
        return Found::not_ours;
    for (auto &node : capture.nodes) {
        if (node->name == name)
            return Found::device;
    }
    std::string path = capture.input_dir + "/" + name;
    // Read and write: the device's LEDs are set through it. Read alone will do.
    // Read alone also when writing is forbidden by policy rather than by the
    // node's mode (EPERM: a service's device list that allows reading only).
    int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EPERM))
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::unique_ptr<Node> node(new (std::nothrow) Node);
    if (fd < 0 || node == nullptr || !read_identity(fd, node->identity) ||
        !read_capabilities(fd, node->capabilities)) {
        if (tell_failure && !listed(capture.reported, name)) {
            report("cannot open %s: %s; skipped", shown_path(path).c_str(), std::strerror(errno));
            capture.reported.push_back(name);
        }
        if (fd >= 0)
            close(fd);
        return Found::failed;
    }
    node->name = name;
    node->path = path;
    node->fd = fd;
    DeviceRoles roles = classify_device(node->capabilities);
    bool ours = holds_own_mark(node->identity.phys, capture.pid);
    node->keyboard = !ours && roles.keyboard ? number_role(capture, *node, true) : 0;
    node->mouse = !ours && roles.mouse ? number_role(capture, *node, false) : 0;
    if (node->keyboard == 0 && node->mouse == 0) {
        close(fd); // never read again: the library's own output, or neither kind
        capture.passed_over.push_back(name);
        return Found::not_ours;
    }
    int clock = CLOCK_MONOTONIC; // to compare its events with the time of the grab
    ioctl(fd, EVIOCSCLOCKID, &clock);
    node->serial = capture.next_serial++;
    node->state = GrabState::idle;
    node->clone_fd = -1;
    node->watched = false;
    node->dropping = false;
    node->frame_count = 0;
    std::memset(node->seen_down, 0, sizeof node->seen_down);
    std::memset(node->clone_down, 0, sizeof node->clone_down);
    node->grab_time = timespec{0, 0};
    capture.nodes.push_back(std::move(node));
    // The filters set so far give its number its mask already: the same as
    // replaying them, in order, with their predicates.
    follow_filters(capture, *capture.nodes.back());
    return Found::device;
}

bool is_event_node(const char *name)
{
    if (std::strncmp(name, "event", 5) != 0 || name[5] == '\0')
        return false;
    for (const char *digit = name + 5; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9')
            return false;
    }
    return true;
}

std::vector<std::string> event_nodes(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (dirent *entry = readdir(dir)) {
        if (is_event_node(entry->d_name))
            names.push_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return std::atoi(a.c_str() + 5) < std::atoi(b.c_str() + 5);
    });
    return names;
}

void handle_inotify(LinuxCapture &capture)
{
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    while ((got = read(capture.inotify_fd, buffer, sizeof buffer)) > 0) {
        for (char *at = buffer; at < buffer + got;) {
            const inotify_event &event = *reinterpret_cast<const inotify_event *>(at);
            at += sizeof(inotify_event) + event.len;
            if (event.len == 0 || !is_event_node(event.name))
                continue;
            std::string name = event.name;
            if (event.mask & IN_DELETE) {
                remove_node(capture, name);
                unlist(capture.passed_over, name);
                unlist(capture.reported, name);
            } else {
                // A new node may not be ours to open until udev has set its
                // permissions: tell a failure only once they changed.
                add_node(capture, name, (event.mask & IN_ATTRIB) != 0);
            }
        }
    }
}

// --- the reader thread, and the program's while it waits -------------------------

// Wakes the program's thread in its wait: strokes are held, or the capture ended.
void wake_program(LinuxCapture &capture)
{
    uint64_t one = 1;
    ssize_t ignored = write(capture.program_wake_fd, &one, sizeof one);
    (void)ignored;
}

// The next receive returns 0, and every stroke passes.
void end_capture(LinuxCapture &capture)
{
    end_hold(*capture.hold);
    wake_program(capture);
}

void read_device_of_tag(LinuxCapture &capture, uint64_t tag)
{
    if (Node *node = node_of_serial(capture, tag >> SERIAL_SHIFT))
        read_node(capture, *node);
}

// With the lock held: reads each device that has events now.
void read_ready_devices(LinuxCapture &capture)
{
    epoll_event events[EPOLL_BATCH];
    int count = epoll_wait(capture.devices_fd, events, EPOLL_BATCH, 0);
    for (int i = 0; i < count; ++i)
        read_device_of_tag(capture, events[i].data.u64);
}

void run_reader(LinuxCapture &capture)
{
    epoll_event events[EPOLL_BATCH];
    for (;;) {
        int count = epoll_wait(capture.epoll_fd, events, EPOLL_BATCH, -1);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            report("the capture's epoll failed: %s", std::strerror(errno));
            end_capture(capture);
            return;
        }
        std::unique_lock<std::mutex> guard(capture.lock);
        capture.strokes_held = false;
        for (int i = 0; i < count; ++i) {
            uint64_t tag = events[i].data.u64;
            uint64_t value;
            if (tag == TAG_STOP)
                return;
            if (tag == TAG_SIGNAL) {
                ssize_t ignored = read(capture.signal_fd, &value, sizeof value);
                (void)ignored;
                end_capture(capture);
            } else if (tag == TAG_INOTIFY) {
                handle_inotify(capture);
            } else if (tag == TAG_DEVICES) {
                read_ready_devices(capture);
            } else if (Node *node = node_of_serial(capture, tag >> SERIAL_SHIFT)) {
                forward_leds(*node);
            }
        }
        bool wake = capture.strokes_held;
        guard.unlock();
        if (wake)
            wake_program(capture);
    }
}

// The program's thread, in its wait with nothing held, reads the devices
// itself until it holds a stroke or is woken: a diverted stroke then
// reaches the program with no hand-over from the reader. Meanwhile the
// reader's epoll leaves the devices out, and takes them back before the
// wait returns, so that whenever the program is not waiting (busy, or
// stuck) the reader passes input at once and queues what is diverted, as
// ever. Either thread reads a device and handles what it read only under
// the lock, so its events keep their order whichever thread reads them.
void read_while_waiting(void *state)
{
    LinuxCapture &capture = *static_cast<LinuxCapture *>(state);
    {
        std::lock_guard<std::mutex> guard(capture.lock);
        if (capture.program_readers++ == 0)
            unwatch(capture.epoll_fd, capture.devices_fd);
    }
    epoll_event events[EPOLL_BATCH];
    int count = epoll_wait(capture.waiting_fd, events, EPOLL_BATCH, -1);
    int failure = errno;
    std::lock_guard<std::mutex> guard(capture.lock);
    for (int i = 0; i < count; ++i) {
        uint64_t tag = events[i].data.u64, value;
        if (tag == TAG_WAKE) {
            ssize_t ignored = read(capture.program_wake_fd, &value, sizeof value);
            (void)ignored;
        } else {
            read_device_of_tag(capture, tag); // what it holds, the wait finds
        }
    }
    if (--capture.program_readers == 0)
        watch(capture.epoll_fd, capture.devices_fd, TAG_DEVICES);
    if (count < 0 && failure != EINTR) {
        report("the capture's epoll failed: %s", std::strerror(failure));
        end_capture(capture);
    }
}

// The thread takes no signal: the program's thread handles them.
void start_reader(LinuxCapture &capture)
{
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    capture.reader = std::thread(run_reader, std::ref(capture));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// --- opening and closing ------------------------------------------------------

int make_library_device(LinuxCapture &capture, void (*capabilities_of)(DeviceCapabilities &),
                        const char *name, uint16_t product, const char *role)
{
    std::unique_ptr<DeviceCapabilities> capabilities(new (std::nothrow) DeviceCapabilities);
    if (capabilities == nullptr)
        return -1;
    capabilities_of(*capabilities);
    input_id ids;
    std::memset(&ids, 0, sizeof ids);
    ids.bustype = BUS_VIRTUAL;
    ids.vendor = 0x5354; // "ST"
    ids.product = product;
    ids.version = 1;
    return create_uinput_device(capture.uinput_path, *capabilities, name, ids, marked_phys(capture.pid, role));
}

void free_live(LinuxCapture *capture)
{
    for (auto &node : capture->nodes) {
        let_go(*capture, *node);
        close(node->fd);
    }
    capture->nodes.clear();
    destroy_uinput_device(capture->keyboard.fd);
    destroy_uinput_device(capture->mouse.fd);
    destroy_uinput_device(capture->pointer.fd);
    if (capture->signals_taken)
        restore_capture_signals();
    for (int fd : {capture->epoll_fd, capture->devices_fd, capture->waiting_fd, capture->program_wake_fd,
                   capture->inotify_fd, capture->stop_fd, capture->signal_fd}) {
        if (fd >= 0)
            close(fd);
    }
    if (capture->hold != nullptr)
        close_hold(capture->hold);
    delete capture;
}

LinuxCapture *new_capture(const DeviceMasks &masks)
{
    LinuxCapture *capture = new (std::nothrow) LinuxCapture;
    if (capture == nullptr)
        return nullptr;
    capture->masks = &masks;
    capture->hold = nullptr;
    capture->pid = static_cast<long>(getpid());
    // STROVEN_DEV puts the device folder elsewhere (the tests point it at
    // one with no devices, never at the machine's own).
    const char *root = library_setting("STROVEN_DEV");
    std::string folder = root != nullptr && *root != '\0' ? root : "/dev";
    capture->uinput_path = folder + "/uinput";
    capture->input_dir = folder + "/input";
    start_numbers(capture->numbers);
    capture->next_serial = 1;
    capture->keyboard.fd = capture->mouse.fd = capture->pointer.fd = -1;
    std::memset(capture->keyboard.down, 0, KEY_BYTES);
    std::memset(capture->mouse.down, 0, KEY_BYTES);
    std::memset(capture->pointer.down, 0, KEY_BYTES);
    capture->epoll_fd = capture->devices_fd = capture->waiting_fd = capture->program_wake_fd = -1;
    capture->inotify_fd = capture->stop_fd = capture->signal_fd = -1;
    capture->program_readers = 0;
    capture->signals_taken = false;
    capture->strokes_held = false;
    return capture;
}

// Lists the devices there are now, in the order of their node numbers.
bool find_devices(LinuxCapture &capture)
{
    std::vector<std::string> names = event_nodes(capture.input_dir);
    std::size_t failed = 0;
    for (const std::string &name : names) {
        if (add_node(capture, name, true) == Found::failed)
            ++failed;
    }
    // With no device to read at all the capture would be blind; with no
    // device at all it waits for one to be plugged in.
    if (!names.empty() && failed == names.size()) {
        report("cannot read any input device in %s; %s", shown_path(capture.input_dir).c_str(), FIX_INPUT);
        return false;
    }
    return true;
}

void *open_live(const DeviceMasks &masks)
{
    LinuxCapture *capture = new_capture(masks);
    if (capture == nullptr)
        return nullptr;
    // The library's keyboard and absolute pointer exist from the start, so
    // that the desktop knows them before the first stroke goes out.
    capture->keyboard.fd = make_library_device(*capture, library_keyboard_capabilities, "stroven keyboard", 1, "keyboard");
    if (capture->keyboard.fd < 0) {
        report("cannot make a device through %s: %s; %s", shown_path(capture->uinput_path).c_str(),
               std::strerror(errno), FIX_UINPUT);
        free_live(capture);
        return nullptr;
    }
    capture->pointer.fd = make_library_device(*capture, library_pointer_capabilities, "stroven pointer", 3, "pointer");
    capture->epoll_fd = epoll_create1(EPOLL_CLOEXEC);
    capture->devices_fd = epoll_create1(EPOLL_CLOEXEC);
    capture->waiting_fd = epoll_create1(EPOLL_CLOEXEC);
    capture->program_wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    capture->stop_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    capture->signal_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    capture->inotify_fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    capture->hold = open_hold(masks);
    if (capture->pointer.fd < 0 || capture->epoll_fd < 0 || capture->devices_fd < 0 || capture->waiting_fd < 0 ||
        capture->program_wake_fd < 0 || capture->stop_fd < 0 || capture->signal_fd < 0 ||
        capture->inotify_fd < 0 || capture->hold == nullptr) {
        report("cannot set up the live capture: %s", std::strerror(errno));
        free_live(capture);
        return nullptr;
    }
    if (inotify_add_watch(capture->inotify_fd, capture->input_dir.c_str(), IN_CREATE | IN_ATTRIB | IN_DELETE) < 0) {
        report("cannot watch %s: %s; load the evdev module, or %s", shown_path(capture->input_dir).c_str(),
               std::strerror(errno), FIX_INPUT);
        free_live(capture);
        return nullptr;
    }
    capture->signals_taken = take_capture_signals(capture->signal_fd);
    if (!capture->signals_taken) {
        report("a live capture runs in this process already; one at a time");
        free_live(capture);
        return nullptr;
    }
    watch(capture->epoll_fd, capture->stop_fd, TAG_STOP);
    watch(capture->epoll_fd, capture->signal_fd, TAG_SIGNAL);
    watch(capture->epoll_fd, capture->inotify_fd, TAG_INOTIFY);
    watch(capture->epoll_fd, capture->devices_fd, TAG_DEVICES);
    watch(capture->waiting_fd, capture->program_wake_fd, TAG_WAKE);
    if (!find_devices(*capture)) {
        free_live(capture);
        return nullptr;
    }
    start_reader(*capture);
    return capture;
}

void note_filter(void *state, uint32_t, uint16_t)
{
    LinuxCapture &capture = *static_cast<LinuxCapture *>(state);
    std::lock_guard<std::mutex> guard(capture.lock);
    for (auto &node : capture.nodes)
        follow_filters(capture, *node);
}

DeviceId wait_live(void *state)
{
    LinuxCapture &capture = *static_cast<LinuxCapture *>(state);
    return wait_for_held_stroke(*capture.hold, read_while_waiting, &capture);
}

int receive_live(void *state, DeviceId device, StrokeBuffer &stroke)
{
    return receive_held_stroke(*static_cast<LinuxCapture *>(state)->hold, device, stroke);
}

// --- sending ---------------------------------------------------------------------

struct Target {
    int fd;
    uint8_t *down; // the keys the device holds down
};

Target clone_of(LinuxCapture &capture, DeviceId device)
{
    for (auto &node : capture.nodes) {
        if ((node->keyboard == device || node->mouse == device) && node->clone_fd >= 0)
            return {node->clone_fd, node->clone_down};
    }
    return {-1, nullptr};
}

// A keyboard stroke goes out through the clone of its device, else the
// library's keyboard; a relative mouse stroke through the mouse's clone,
// else the library's mouse (made when first needed); an absolute one
// through the library's pointer.
Target target_of(LinuxCapture &capture, DeviceId device, const StrokeBuffer &stroke)
{
    if (is_mouse_device(device) && (stroke.mouse.move_flags & MOVE_ABSOLUTE))
        return {capture.pointer.fd, capture.pointer.down};
    Target clone = clone_of(capture, device);
    if (clone.fd >= 0)
        return clone;
    if (is_keyboard_device(device))
        return {capture.keyboard.fd, capture.keyboard.down};
    if (capture.mouse.fd < 0)
        capture.mouse.fd = make_library_device(capture, library_mouse_capabilities, "stroven mouse", 2, "mouse");
    return {capture.mouse.fd, capture.mouse.down};
}

int send_live(void *state, DeviceId device, const void *strokes, unsigned int count)
{
    LinuxCapture &capture = *static_cast<LinuxCapture *>(state);
    std::size_t size = record_size(device);
    if (size == 0)
        return 0;
    const unsigned char *bytes = static_cast<const unsigned char *>(strokes);
    std::lock_guard<std::mutex> guard(capture.lock);
    input_event events[SEND_ROOM];
    std::size_t pending = 0;
    Target current = {-1, nullptr};
    int sent = 0;
    for (unsigned int i = 0; i < count; ++i) {
        StrokeBuffer record;
        std::memset(&record, 0, sizeof record);
        std::memcpy(&record, bytes + i * size, size);
        Target target = target_of(capture, device, record);
        if ((target.fd != current.fd || pending + 5 > SEND_ROOM) && pending > 0) {
            write_events(current.fd, events, pending);
            pending = 0;
        }
        current = target;
        if (target.fd < 0)
            continue;
        std::size_t added = is_keyboard_device(device)
                                ? key_stroke_events(record.key, target.down, events + pending)
                                : mouse_stroke_events(record.mouse, events + pending);
        for (std::size_t e = pending; e < pending + added; ++e)
            note_key_event(target.down, events[e]); // a second press in this call is a repeat
        pending += added;
        if (added > 0 || is_mouse_device(device))
            ++sent; // a mouse stroke that changes nothing counts as delivered
    }
    if (pending > 0)
        write_events(current.fd, events, pending);
    return sent;
}

// Ungrabs, removes the clones and every other device of the library (which
// releases every key they hold down) and drops what is queued.
void close_live(void *state)
{
    LinuxCapture *capture = static_cast<LinuxCapture *>(state);
    uint64_t one = 1;
    ssize_t ignored = write(capture->stop_fd, &one, sizeof one);
    (void)ignored;
    if (capture->reader.joinable())
        capture->reader.join();
    free_live(capture); // the reader has ended: nothing else uses the capture
}

} // namespace

const Backend LIVE_BACKEND = {open_live, note_filter, wait_live, receive_live, send_live, close_live};
