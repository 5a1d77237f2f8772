#include "live/linux/grab.h"

#include "live/linux/evdev_io.h"
#include "stroke_text.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/ioctl.h>
#include <unistd.h>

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
        report_capture_problem("cannot make a clone of %s through %s: %s; left alone", shown_device(node).c_str(),
                               shown_path(capture.uinput_path).c_str(), std::strerror(errno));
        return false;
    }
    std::memset(node.clone_down, 0, sizeof node.clone_down);
    add_to_epoll(capture.epoll_fd, node.clone_fd, (node.serial << SERIAL_SHIFT) | 1);
    return true;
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
            report_capture_problem("%s is grabbed by another program; skipped", shown_device(node).c_str());
        else
            report_capture_problem("cannot grab %s: %s; skipped", shown_device(node).c_str(), std::strerror(errno));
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
    clear_panic_chord(node.chord);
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

void follow_filters(LinuxCapture &capture, Node &node)
{
    bool wanted = !capture.ended && diverted_by_filters(capture, node);
    if (wanted && node.state == GrabState::idle)
        try_grab(capture, node);
    else if (!wanted && (node.state == GrabState::grabbed || node.state == GrabState::pending))
        let_go(capture, node);
}
