#include "live/linux/hotplug.h"

#include "live/linux/evdev_io.h"
#include "live/linux/grab.h"
#include "live/linux/sysfs_phys.h"
#include "stroke_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

enum class Found { device, not_ours, failed, gone };

// A node plugged in later that cannot be opened yet is tried again as its
// permissions change; it is told only if it still cannot be opened this
// long after it appeared (udev gives a new node its group a moment later).
const long SETUP_GRACE_MS = 3000;

long long monotonic_ms()
{
    timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<long long>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// The node went away before it could be opened (a device unplugged at
// once): there is nothing to tell.
bool gone_error(int error)
{
    return error == ENOENT || error == ENODEV || error == ENXIO;
}

bool listed(const std::vector<std::string> &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

void unlist(std::vector<std::string> &names, const std::string &name)
{
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

DeviceId number_role(LinuxCapture &capture, const Node &node, bool keyboard)
{
    DeviceId number = assign_number(capture.numbers, keyboard, node.identity);
    if (number == 0)
        report_capture_problem("%s: a %s past the tenth; left alone", shown_device(node).c_str(),
                               keyboard ? "keyboard" : "mouse");
    return number;
}

// Opens an event node and takes it on when it is a keyboard or a mouse that
// the library did not make. `tell_failure` false keeps quiet about a node
// that cannot be opened (yet: udev may still be setting its permissions);
// one that is gone is never told.
Found add_node(LinuxCapture &capture, const std::string &name, bool tell_failure)
{
    if (listed(capture.passed_over, name))
        return Found::not_ours;
    for (auto &node : capture.nodes) {
        if (node->name == name)
            return Found::device;
    }
    std::string phys;
    if (phys_from_sysfs(capture.sysfs_input_dir, name, phys) && holds_own_mark(phys, capture.pid)) {
        capture.passed_over.push_back(name); // the library's own: never opened, nothing to tell
        return Found::not_ours;
    }
    std::string path = capture.input_dir + "/" + name;
    // Read and write: the device's LEDs are set through it. Read alone will do.
    // Read alone also when writing is forbidden by policy rather than by the
    // node's mode (EPERM: a service's device list that allows reading only).
    int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    bool writable = fd >= 0;
    if (fd < 0 && (errno == EACCES || errno == EPERM))
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int error = errno;
    std::unique_ptr<Node> node(fd < 0 ? nullptr : new (std::nothrow) Node);
    bool opened = fd >= 0 && node != nullptr && read_identity(fd, node->identity) &&
                  read_capabilities(fd, node->capabilities);
    if (!opened) {
        if (fd >= 0) {
            error = node == nullptr ? ENOMEM : errno;
            close(fd);
        }
        if (gone_error(error))
            return Found::gone;
        if (tell_failure && !listed(capture.reported, name)) {
            report_capture_problem("cannot open %s: %s; skipped", shown_path(path).c_str(), std::strerror(error));
            capture.reported.push_back(name);
        }
        return Found::failed;
    }
    node->name = name;
    node->path = path;
    node->fd = fd;
    node->writable = writable;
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
    clear_panic_chord(node->chord);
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

void forget_unopened(LinuxCapture &capture, const std::string &name)
{
    auto &unopened = capture.unopened;
    unopened.erase(std::remove_if(unopened.begin(), unopened.end(),
                                  [&](const UnopenedNode &node) { return node.name == name; }),
                   unopened.end());
}

void note_unopened(LinuxCapture &capture, const std::string &name)
{
    for (const UnopenedNode &node : capture.unopened) {
        if (node.name == name)
            return; // its grace runs from when it appeared
    }
    capture.unopened.push_back({name, monotonic_ms() + SETUP_GRACE_MS});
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

} // namespace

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
        report_capture_problem("cannot read any input device in %s; %s", shown_path(capture.input_dir).c_str(),
                               FIX_INPUT);
        return false;
    }
    return true;
}

int setup_wait_ms(const LinuxCapture &capture)
{
    if (capture.unopened.empty())
        return -1;
    long long first = capture.unopened.front().deadline_ms;
    for (const UnopenedNode &node : capture.unopened)
        first = std::min(first, node.deadline_ms);
    return static_cast<int>(std::max(0LL, first - monotonic_ms()));
}

void try_unopened(LinuxCapture &capture)
{
    long long now = monotonic_ms();
    std::vector<std::string> due;
    for (const UnopenedNode &node : capture.unopened) {
        if (node.deadline_ms <= now)
            due.push_back(node.name);
    }
    for (const std::string &name : due) {
        forget_unopened(capture, name);
        add_node(capture, name, true); // still not openable: told once
    }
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
                forget_unopened(capture, name);
            } else {
                // A new node may not be ours to open until udev has set its
                // permissions, in more than one step: each change is tried
                // quietly, and a failure told only once the grace is over.
                if (add_node(capture, name, false) == Found::failed)
                    note_unopened(capture, name);
                else
                    forget_unopened(capture, name);
            }
        }
    }
}

void remove_node(LinuxCapture &capture, const std::string &name)
{
    auto found = std::find_if(capture.nodes.begin(), capture.nodes.end(),
                              [&](const std::unique_ptr<Node> &node) { return node->name == name; });
    if (found == capture.nodes.end())
        return;
    Node &node = **found;
    let_go_of_gone(capture, node);
    close_later(capture.clone_worker, node.fd); // which ends its grab, off the reader's path
    // Its number waits for it to come back; what it queued stays for the program.
    free_number(capture.numbers, node.keyboard);
    free_number(capture.numbers, node.mouse);
    capture.nodes.erase(found);
}
