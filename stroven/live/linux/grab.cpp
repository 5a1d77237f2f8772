#include "live/linux/grab.h"

#include "live/linux/device_events.h"
#include "live/linux/evdev_io.h"
#include "live/linux/grab_window.h"
#include "stroke_text.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>

namespace {

timespec now()
{
    timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return time;
}

// A device is watched by the epoll of the devices, which the reader
// watches, and by the program's, so that either thread may read it.
void watch_node(LinuxCapture &capture, Node &node)
{
    if (!node.watched) {
        add_to_epoll(capture.devices_fd, node.fd, node.serial << SERIAL_SHIFT);
        add_to_epoll(capture.waiting_fd, node.fd, node.serial << SERIAL_SHIFT);
    }
    node.watched = true;
}

void unwatch_node(LinuxCapture &capture, Node &node)
{
    if (node.watched) {
        remove_from_epoll(capture.devices_fd, node.fd);
        remove_from_epoll(capture.waiting_fd, node.fd);
    }
    node.watched = false;
}

void drop_clone(LinuxCapture &capture, Node &node)
{
    if (node.clone_fd < 0)
        return;
    remove_from_epoll(capture.epoll_fd, node.clone_fd);
    remove_device_later(capture.clone_worker, node.clone_fd); // the kernel releases what it holds down
    node.clone_fd = -1;
}

// Reads away what the device has reported so far: it reached the system.
void drain(Node &node)
{
    input_event events[READ_EVENTS];
    while (read(node.fd, events, sizeof events) > 0) {
    }
}

// A descriptor of the device that never grabs, opened before the grab: it
// receives what reaches the system, and nothing once the grab holds. -1
// when the node cannot be opened again, or holds another device by now.
int open_witness(const Node &node)
{
    int fd = open(node.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat opened, witnessed;
    int clock = CLOCK_MONOTONIC; // stamps as the device's own descriptor's
    if (fd >= 0 && (fstat(node.fd, &opened) != 0 || fstat(fd, &witnessed) != 0 || opened.st_rdev != witnessed.st_rdev ||
                    ioctl(fd, EVIOCSCLOCKID, &clock) != 0)) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// Where what reached the system ends, once the grab holds: after the last
// event the witness has. Without one, at the time read now.
GrabMark mark_of_grab(int witness)
{
    if (witness < 0)
        return mark_at_time(now());
    GrabMark mark = no_events_witnessed();
    input_event events[READ_EVENTS];
    ssize_t got;
    while ((got = read(witness, events, sizeof events)) > 0)
        witness_events(mark, events, static_cast<std::size_t>(got) / sizeof(input_event));
    close(witness);
    return mark;
}

// Reads what the device reported since it was drained, up to the first
// events past the mark (kept in `early`, for the clone), and tells whether
// a key whose press reached the system before the grab is still down
// there: its release must reach the system from the device too.
bool key_left_down_at_grab(Node &node, GrabMark &mark)
{
    uint8_t keys_down[KEY_BYTES];
    std::memset(keys_down, 0, sizeof keys_down);
    bool left_down = false;
    for (;;) {
        ssize_t got = read(node.fd, node.early.data(), READ_EVENTS * sizeof(input_event));
        std::size_t count = got > 0 ? static_cast<std::size_t>(got) / sizeof(input_event) : 0;
        GrabWindow window = read_grab_window(node.early.data(), count, mark, keys_down);
        left_down = left_down || window.key_left_down; // a lost event in any part counts
        if (window.before < count || count < READ_EVENTS) {
            node.early_count = count - window.before;
            std::memmove(node.early.data(), node.early.data() + window.before, node.early_count * sizeof(input_event));
            return left_down;
        }
    }
}

void ask_for_clone_of(LinuxCapture &capture, Node &node)
{
    CloneRequest request;
    request.request = node.clone_request = capture.next_clone_request++;
    request.uinput_path = capture.uinput_path;
    request.capabilities = node.capabilities;
    request.name = node.identity.name;
    request.ids = node.identity.ids;
    request.phys = marked_phys(capture.pid, node.identity.phys);
    if (!ask_for_clone(capture.clone_worker, request)) {
        MadeClone none = {request.request, -1, ENOMEM};
        take_clone(capture, node, none);
    }
}

bool diverted_by_filters(const LinuxCapture &capture, const Node &node)
{
    return (node.keyboard != 0 && capture.masks->mask[node.keyboard].load() != 0) ||
           (node.mouse != 0 && capture.masks->mask[node.mouse].load() != 0);
}

} // namespace

// Grabs the device once none of its keys or buttons is down, so that a key
// held now (the Enter that started the program) or a button held in a drag
// is not left down in the desktop; until then its input reaches the system.
// What the device reported before the grab took hold reached the system
// too: the frames a witness of the device received before it are dropped;
// what it reported after is the library's, to pass on through the clone,
// so that no key pressed while the grab takes hold is lost. Only a key
// pressed just before the grab and still down lets the device go again:
// its release must reach the system from the device too. The clone is
// made once the grab holds (what comes meanwhile is kept for it, see
// keep_early), so that a device grabbed by another program never gets one,
// and it is made by the clone worker, so that the other devices never wait
// for it.
void try_grab(LinuxCapture &capture, Node &node)
{
    if (node.early.empty())
        node.early.resize(EARLY_ROOM); // once, before the device is first grabbed
    drain(node);
    int witness = -1;
    if (!any_key_down(node.fd)) {
        witness = open_witness(node);
        // What the device's own descriptor holds by now reached the system;
        // the witness has all that comes after, up to the grab.
        drain(node);
    }
    if (any_key_down(node.fd)) {
        if (witness >= 0)
            close(witness);
        node.state = GrabState::pending;
        watch_node(capture, node);
        return;
    }
    if (ioctl(node.fd, EVIOCGRAB, 1) < 0) {
        int error = errno;
        if (witness >= 0)
            close(witness);
        if (error == EBUSY)
            report_capture_problem("%s is grabbed by another program; skipped", shown_device(node).c_str());
        else
            report_capture_problem("cannot grab %s: %s; skipped", shown_device(node).c_str(), std::strerror(error));
        node.state = GrabState::refused;
        unwatch_node(capture, node);
        return;
    }
    GrabMark mark = mark_of_grab(witness);
    node.grab_time = time_of_mark(mark);
    if (key_left_down_at_grab(node, mark)) {
        ioctl(node.fd, EVIOCGRAB, 0);
        node.state = GrabState::pending;
        watch_node(capture, node);
        return;
    }
    node.state = GrabState::cloning;
    watch_node(capture, node); // its events are kept for the clone
    ask_for_clone_of(capture, node);
}

std::size_t keep_early(LinuxCapture &capture, Node &node, input_event *&room)
{
    std::size_t left = node.early.size() - node.early_count;
    room = node.early.data() + node.early_count;
    if (left == 0)
        unwatch_node(capture, node); // the rest waits in the device's buffer, whose overflow the kernel tells
    return left < READ_EVENTS ? left : READ_EVENTS;
}

void take_clone(LinuxCapture &capture, Node &node, const MadeClone &made)
{
    if (made.fd < 0) {
        report_capture_problem("cannot make a clone of %s through %s: %s; left alone", shown_device(node).c_str(),
                               shown_path(capture.uinput_path).c_str(), std::strerror(made.error));
        ioctl(node.fd, EVIOCGRAB, 0);
        node.state = GrabState::refused;
        unwatch_node(capture, node); // read while its clone was made
        return;
    }
    node.clone_fd = made.fd;
    std::memset(node.clone_down, 0, sizeof node.clone_down);
    add_to_epoll(capture.epoll_fd, node.clone_fd, (node.serial << SERIAL_SHIFT) | 1);
    node.state = GrabState::grabbed;
    std::memset(node.seen_down, 0, sizeof node.seen_down);
    clear_panic_chord(node.chord);
    node.frame_count = 0;
    node.dropping = false;
    watch_node(capture, node);
    // What the device reported from the grab on goes first.
    for (std::size_t i = 0; i < node.early_count && node.state == GrabState::grabbed; ++i)
        handle_device_event(capture, node, node.early[i]);
    node.early_count = 0;
}

void take_made_clones(LinuxCapture &capture)
{
    uint64_t value;
    ssize_t ignored = read(capture.clones_fd, &value, sizeof value);
    (void)ignored;
    MadeClone made;
    while (take_made_clone(*capture.clone_worker, made)) {
        Node *asker = nullptr;
        for (auto &node : capture.nodes) {
            if (node->state == GrabState::cloning && node->clone_request == made.request)
                asker = node.get();
        }
        if (asker != nullptr)
            take_clone(capture, *asker, made);
        else
            remove_device_later(capture.clone_worker, made.fd); // its device went, or was let go meanwhile
    }
}

void let_go(LinuxCapture &capture, Node &node)
{
    if (node.state == GrabState::grabbed || node.state == GrabState::cloning)
        ioctl(node.fd, EVIOCGRAB, 0);
    let_go_of_gone(capture, node);
}

void let_go_of_gone(LinuxCapture &capture, Node &node)
{
    unwatch_node(capture, node);
    drop_clone(capture, node);
    node.state = GrabState::idle;
    node.frame_count = 0;
}

void follow_filters(LinuxCapture &capture, Node &node)
{
    bool wanted = !capture.ended && diverted_by_filters(capture, node);
    if (wanted && node.state == GrabState::idle)
        try_grab(capture, node);
    else if (!wanted && (node.state == GrabState::grabbed || node.state == GrabState::pending ||
                         node.state == GrabState::cloning))
        let_go(capture, node);
}
