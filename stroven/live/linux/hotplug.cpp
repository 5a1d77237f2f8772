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

enum class Found { device, not_ours, failed };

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
// that cannot be opened (yet: udev may still be setting its permissions).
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
    std::unique_ptr<Node> node(new (std::nothrow) Node);
    if (fd < 0 || node == nullptr || !read_identity(fd, node->identity) ||
        !read_capabilities(fd, node->capabilities)) {
        if (tell_failure && !listed(capture.reported, name)) {
            report_capture_problem("cannot open %s: %s; skipped", shown_path(path).c_str(), std::strerror(errno));
            capture.reported.push_back(name);
        }
        if (fd >= 0)
            close(fd);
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
