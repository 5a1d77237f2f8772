#include "live/linux/reader.h"

#include "live/linux/chord_relay.h"
#include "live/linux/device_events.h"
#include "live/linux/grab.h"
#include "live/linux/hotplug.h"
#include "live/linux/panic_end.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/epoll.h>
#include <unistd.h>

namespace {

const int EPOLL_BATCH = 16;

Node *node_of_serial(LinuxCapture &capture, uint64_t serial)
{
    for (auto &node : capture.nodes) {
        if (node->serial == serial)
            return node.get();
    }
    return nullptr;
}

// Reads all that the device has for us, then handles it (or keeps it, while
// its clone is made).
void read_node(LinuxCapture &capture, Node &node)
{
    input_event events[READ_EVENTS];
    for (;;) {
        bool cloning = node.state == GrabState::cloning;
        input_event *into = events;
        std::size_t room = cloning ? keep_early(capture, node, into) : READ_EVENTS;
        if (room == 0)
            break;
        ssize_t got = read(node.fd, into, room * sizeof(input_event));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ENODEV) {
                remove_node(capture, node.name); // unplugged: nothing ends
                return;
            }
            break; // EAGAIN: all read (a pending grab is tried below)
        }
        std::size_t count = static_cast<std::size_t>(got) / sizeof(input_event);
        if (cloning)
            node.early_count += count;
        // A frame may let it go (the panic chord): what follows is not ours.
        for (std::size_t i = 0; !cloning && i < count && node.state == GrabState::grabbed; ++i)
            handle_device_event(capture, node, events[i]);
        if (count < room)
            break;
    }
    if (node.state == GrabState::pending)
        try_grab(capture, node);
}

// Wakes the program's thread in its wait: strokes are held, or the capture ended.
void wake_program(LinuxCapture &capture)
{
    uint64_t one = 1;
    ssize_t ignored = write(capture.program_wake_fd, &one, sizeof one);
    (void)ignored;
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
    int timeout_ms = -1; // until a node plugged in but not openable yet is told
    for (;;) {
        int count = epoll_wait(capture.epoll_fd, events, EPOLL_BATCH, timeout_ms);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            report_capture_problem("the capture's epoll failed: %s", std::strerror(errno));
            end_capture(capture);
            return;
        }
        // Another program's chord is heard outside the lock: its messages
        // never hold up a device.
        bool chord_elsewhere = false;
        for (int i = 0; i < count; ++i) {
            if (events[i].data.u64 == TAG_RELAY)
                chord_elsewhere = chord_relayed(capture.relay_fd);
        }
        std::unique_lock<std::mutex> guard(capture.lock);
        capture.strokes_held = false;
        if (chord_elsewhere)
            end_at_panic_chord(capture, nullptr, -1);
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
            } else if (tag == TAG_CLONES) {
                take_made_clones(capture);
            } else if (Node *node = node_of_serial(capture, tag >> SERIAL_SHIFT)) {
                forward_leds(capture, *node);
            }
        }
        if (timeout_ms >= 0)
            try_unopened(capture);
        timeout_ms = setup_wait_ms(capture);
        bool wake = capture.strokes_held;
        guard.unlock();
        if (wake)
            wake_program(capture);
    }
}

} // namespace

void end_capture(LinuxCapture &capture)
{
    end_hold(*capture.hold);
    wake_program(capture);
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
            remove_from_epoll(capture.epoll_fd, capture.devices_fd);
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
        add_to_epoll(capture.epoll_fd, capture.devices_fd, TAG_DEVICES);
    if (count < 0 && failure != EINTR) {
        report_capture_problem("the capture's epoll failed: %s", std::strerror(failure));
        end_capture(capture);
    }
}

void start_reader(LinuxCapture &capture)
{
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    capture.reader = std::thread(run_reader, std::ref(capture));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}
