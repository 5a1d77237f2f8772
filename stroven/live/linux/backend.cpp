// The live backend on Linux (capture.h tells how it works): opening and
// closing the capture, the filters, and the program's wait and receive.

#include "core/live_backend.h"

#include "core/setting.h"

#include "live/panic_chord.h"
#include "live/linux/capture.h"
#include "live/linux/capture_signals.h"
#include "live/linux/chord_relay.h"
#include "live/linux/evdev_io.h"
#include "live/linux/grab.h"
#include "live/linux/hotplug.h"
#include "live/linux/reader.h"
#include "live/linux/send.h"
#include "stroke_text.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

const char FIX_UINPUT[] = "load the uinput module (modprobe uinput), and run as root or in the "
                          "uinput group that packaging/ makes (60-stroven-uinput.rules)";

void free_live(LinuxCapture *capture)
{
    for (auto &node : capture->nodes) {
        let_go(*capture, *node);
        close(node->fd);
    }
    capture->nodes.clear();
    stop_clone_worker(capture->clone_worker); // removes every clone it was asked to remove
    remove_library_devices(*capture);
    if (capture->signals_taken)
        restore_capture_signals();
    for (int fd : {capture->epoll_fd, capture->devices_fd, capture->waiting_fd, capture->program_wake_fd,
                   capture->inotify_fd, capture->stop_fd, capture->signal_fd, capture->clones_fd,
                   capture->relay_fd}) {
        if (fd >= 0)
            close(fd);
    }
    if (capture->hold != nullptr)
        close_hold(capture->hold);
    delete capture;
}

// The first piece of the capture that could not be made, and why.
struct Missing {
    const char *piece;
    int error;
};

void note_made(Missing &missing, int fd, const char *piece)
{
    if (fd < 0 && missing.piece == nullptr)
        missing = {piece, errno};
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
    // one with no devices, never at the machine's own), and sysfs in its
    // sys/ with it.
    const char *root = library_setting("STROVEN_DEV");
    bool elsewhere = root != nullptr && *root != '\0';
    std::string folder = elsewhere ? root : "/dev";
    capture->uinput_path = folder + "/uinput";
    capture->input_dir = folder + "/input";
    capture->sysfs_input_dir = (elsewhere ? folder + "/sys" : std::string("/sys")) + "/class/input";
    start_numbers(capture->numbers);
    capture->next_serial = 1;
    capture->next_clone_request = 1;
    capture->clone_worker = nullptr;
    capture->keyboard.fd = capture->mouse.fd = capture->pointer.fd = -1;
    std::memset(capture->keyboard.down, 0, KEY_BYTES);
    std::memset(capture->mouse.down, 0, KEY_BYTES);
    std::memset(capture->pointer.down, 0, KEY_BYTES);
    capture->epoll_fd = capture->devices_fd = capture->waiting_fd = capture->program_wake_fd = -1;
    capture->inotify_fd = capture->stop_fd = capture->signal_fd = capture->clones_fd = capture->relay_fd = -1;
    capture->program_readers = 0;
    capture->signals_taken = false;
    capture->strokes_held = false;
    capture->ended = false;
    capture->write_failure_told = false;
    return capture;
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
        report_capture_problem("cannot make a device through %s: %s; %s", shown_path(capture->uinput_path).c_str(),
                               std::strerror(errno), FIX_UINPUT);
        free_live(capture);
        return nullptr;
    }
    // Each piece is checked as it is made, so that the message names the one
    // that failed and the system's reason for it.
    Missing missing = {nullptr, 0};
    capture->pointer.fd = make_library_device(*capture, library_pointer_capabilities, "stroven pointer", 3, "pointer");
    note_made(missing, capture->pointer.fd, "the library's pointer");
    for (int *fd : {&capture->epoll_fd, &capture->devices_fd, &capture->waiting_fd})
        note_made(missing, *fd = epoll_create1(EPOLL_CLOEXEC), "an epoll");
    for (int *fd : {&capture->program_wake_fd, &capture->stop_fd, &capture->signal_fd, &capture->clones_fd})
        note_made(missing, *fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "an eventfd");
    if (capture->clones_fd >= 0) {
        capture->clone_worker = start_clone_worker(capture->clones_fd);
        if (capture->clone_worker == nullptr && missing.piece == nullptr)
            missing = {"the thread that makes the clones", errno != 0 ? errno : ENOMEM};
    }
    note_made(missing, capture->inotify_fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK), "an inotify instance");
    capture->hold = open_hold(masks); // fails only for want of memory
    if (capture->hold == nullptr && missing.piece == nullptr)
        missing = {"the hold of the strokes for the program", ENOMEM};
    if (missing.piece != nullptr) {
        report_capture_problem("cannot set up the live capture: cannot make %s: %s", missing.piece,
                               std::strerror(missing.error));
        free_live(capture);
        return nullptr;
    }
    if (inotify_add_watch(capture->inotify_fd, capture->input_dir.c_str(), IN_CREATE | IN_ATTRIB | IN_DELETE) < 0) {
        report_capture_problem("cannot watch %s: %s; load the evdev module, or %s",
                               shown_path(capture->input_dir).c_str(), std::strerror(errno), FIX_INPUT);
        free_live(capture);
        return nullptr;
    }
    capture->signals_taken = take_capture_signals(capture->signal_fd);
    if (!capture->signals_taken) {
        report_capture_problem("a live capture runs in this process already; one at a time");
        free_live(capture);
        return nullptr;
    }
    add_to_epoll(capture->epoll_fd, capture->stop_fd, TAG_STOP);
    add_to_epoll(capture->epoll_fd, capture->signal_fd, TAG_SIGNAL);
    add_to_epoll(capture->epoll_fd, capture->inotify_fd, TAG_INOTIFY);
    add_to_epoll(capture->epoll_fd, capture->devices_fd, TAG_DEVICES);
    add_to_epoll(capture->epoll_fd, capture->clones_fd, TAG_CLONES);
    add_to_epoll(capture->waiting_fd, capture->program_wake_fd, TAG_WAKE);
    // The chord held for another program on the library ends this one too.
    capture->relay_fd = open_chord_relay(capture->pid, capture->relay_name);
    if (capture->relay_fd >= 0)
        add_to_epoll(capture->epoll_fd, capture->relay_fd, TAG_RELAY);
    else
        report_capture_problem("cannot open the panic chord's socket: %s; the chord held for another program "
                               "will not end this one", std::strerror(errno));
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
    if (capture->ended) // by the panic chord
        std::fputs(PANIC_CHORD_NOTICE, stderr);
    free_live(capture); // the reader has ended: nothing else uses the capture
}

} // namespace

const Backend LIVE_BACKEND = {open_live, note_filter, wait_live, receive_live, send_live, close_live};
