#include "recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

namespace {

const int READ_BATCH = 64;
const char INPUT_FOLDER[] = "/dev/input";
const char SYS_INPUT_FOLDER[] = "/sys/class/input";

bool is_event_node(const char *name)
{
    return std::strncmp(name, "event", 5) == 0;
}

std::string device_text(int fd, unsigned long request_for_256)
{
    char text[256] = {};
    if (ioctl(fd, request_for_256, text) < 0)
        return "";
    return text;
}

bool same_identity(const StandInSetup &setup, const std::string &name, const input_id &id)
{
    return setup.name == name && setup.id.bustype == id.bustype && setup.id.vendor == id.vendor &&
           setup.id.product == id.product;
}

} // namespace

struct Recorder::Device {
    int fd;
    std::string node, label;
    int rel_x = 0, rel_y = 0, wheel = 0, hwheel = 0;
    int abs_x = 0, abs_y = 0;
    bool moved = false, abs_moved = false, dropping = false;
    std::vector<std::string> keys;  // of the frame being read
};

bool Recorder::start(const std::string &mark, std::string &error)
{
    try {
        mark_ = std::regex(mark);
    } catch (const std::regex_error &problem) {
        error = "bad library mark pattern '" + mark + "': " + problem.what();
        return false;
    }
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epoll_ < 0 || inotify_ < 0 || wake_ < 0 ||
        inotify_add_watch(inotify_, INPUT_FOLDER, IN_CREATE | IN_ATTRIB) < 0) {
        error = std::string("cannot watch ") + INPUT_FOLDER + ": " + std::strerror(errno);
        return false;
    }
    for (int fd : {inotify_, wake_}) {
        epoll_event interest{};
        interest.events = EPOLLIN;
        interest.data.fd = fd;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &interest);
    }
    last_event_ = std::chrono::steady_clock::now();
    rescan();
    thread_ = std::thread(&Recorder::loop, this);
    return true;
}

void Recorder::stand_in_plugged(const StandIn &device)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stand_in_nodes_[device.node] = device.setup.number;
        stand_ins_.push_back(device.setup);
        for (auto &known : devices_) {  // opened already, as its node appeared
            if (known.second->node == device.node)
                known.second->label = std::to_string(device.setup.number);
        }
    }
    open_node(device.node);
}

void Recorder::stand_in_unplugged(const StandIn &device)
{
    std::lock_guard<std::mutex> hold(lock_);
    stand_in_nodes_.erase(device.node);
}

void Recorder::run_started(long pid, const std::string &run)
{
    std::lock_guard<std::mutex> hold(lock_);
    runs_[pid] = run;
}

std::vector<std::string> Recorder::listed_nodes()
{
    std::vector<std::string> nodes;
    DIR *dir = opendir(SYS_INPUT_FOLDER);
    if (dir == nullptr)
        return nodes;
    while (dirent *entry = readdir(dir)) {
        if (is_event_node(entry->d_name))
            nodes.push_back(std::string(INPUT_FOLDER) + "/" + entry->d_name);
    }
    closedir(dir);
    return nodes;
}

void Recorder::rescan()
{
    for (const std::string &node : listed_nodes()) {
        // devtmpfs makes the node a little after the kernel lists the device.
        for (int waited = 0; waited < 2000 && access(node.c_str(), F_OK) != 0; ++waited)
            usleep(1000);
        open_node(node);
    }
}

void Recorder::note_devices()
{
    rescan();
    std::vector<std::string> nodes = listed_nodes();
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> labels;
    for (const std::string &node : nodes) {
        auto known = std::find_if(devices_.begin(), devices_.end(),
                                  [&](const auto &device) { return device.second->node == node; });
        labels.push_back(known != devices_.end() ? known->second->label : "unreadable " + node);
    }
    std::sort(labels.begin(), labels.end());
    std::string text = "devices";
    for (std::size_t i = 0; i < labels.size(); ++i)
        text += (i == 0 ? " " : "; ") + labels[i];
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    lines_.push_back({static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000, sequence_++, text});
}

void Recorder::open_node(const std::string &node)
{
    std::lock_guard<std::mutex> hold(lock_);
    for (auto known = devices_.begin(); known != devices_.end(); ++known) {
        if (known->second->node != node)
            continue;
        input_id id{};
        if (ioctl(known->first, EVIOCGID, &id) == 0)
            return;  // open already
        drop(*known->second);  // its device is gone and the node is another's now
        break;
    }
    int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;  // gone again, or not yet: the next rescan or inotify event retries
    int clock = CLOCK_MONOTONIC;
    ioctl(fd, EVIOCSCLOCKID, &clock);
    Device *device = new Device;
    device->fd = fd;
    device->node = node;
    device->label = label(node, fd);
    input_absinfo axis{};
    if (ioctl(fd, EVIOCGABS(ABS_X), &axis) == 0)
        device->abs_x = axis.value;
    if (ioctl(fd, EVIOCGABS(ABS_Y), &axis) == 0)
        device->abs_y = axis.value;
    devices_[fd] = device;
    epoll_event interest{};
    interest.events = EPOLLIN;
    interest.data.fd = fd;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &interest);
}

std::string Recorder::label(const std::string &node, int fd)
{
    auto stand_in = stand_in_nodes_.find(node);
    if (stand_in != stand_in_nodes_.end())
        return std::to_string(stand_in->second);
    std::string name = device_text(fd, EVIOCGNAME(256)), phys = device_text(fd, EVIOCGPHYS(256));
    input_id id{};
    ioctl(fd, EVIOCGID, &id);
    std::string makers;
    for (std::sregex_iterator mark(phys.begin(), phys.end(), mark_), end; mark != end; ++mark) {
        std::string maker = "library";
        if (mark->size() > 1 && (*mark)[1].matched) {
            auto run = runs_.find(std::atol((*mark)[1].str().c_str()));
            if (run != runs_.end())
                maker = run->second;
        }
        makers += (makers.empty() ? "" : "/") + maker;
    }
    if (makers.empty())
        return "other \"" + name + "\"";
    for (const StandInSetup &setup : stand_ins_) {
        if (same_identity(setup, name, id))
            return makers + " " + std::to_string(setup.number);
    }
    return makers + " \"" + name + "\"";
}

void Recorder::loop()
{
    epoll_event ready[16];
    for (;;) {
        int count = epoll_wait(epoll_, ready, 16, -1);
        if (count < 0 && errno == EINTR)
            continue;
        for (int i = 0; i < count; ++i) {
            int fd = ready[i].data.fd;
            if (fd == wake_)
                return;
            if (fd == inotify_) {
                alignas(inotify_event) char buffer[4096];
                ssize_t size = read(inotify_, buffer, sizeof buffer);
                for (ssize_t at = 0; at < size;) {
                    const inotify_event *change = reinterpret_cast<const inotify_event *>(buffer + at);
                    if (change->len > 0 && is_event_node(change->name))
                        open_node(std::string(INPUT_FOLDER) + "/" + change->name);
                    at += static_cast<ssize_t>(sizeof *change + change->len);
                }
                continue;
            }
            std::lock_guard<std::mutex> hold(lock_);
            auto device = devices_.find(fd);
            if (device != devices_.end())
                read_device(*device->second);
        }
    }
}

void Recorder::read_device(Device &device)
{
    input_event events[READ_BATCH];
    for (;;) {
        ssize_t size = read(device.fd, events, sizeof events);
        if (size < 0 && errno == EAGAIN)
            return;
        if (size <= 0) {  // gone (ENODEV): the node may come back for another device
            drop(device);
            return;
        }
        last_event_ = std::chrono::steady_clock::now();
        for (ssize_t i = 0; i < size / static_cast<ssize_t>(sizeof events[0]); ++i)
            take(device, events[i]);
    }
}

void Recorder::drop(Device &device)
{
    epoll_ctl(epoll_, EPOLL_CTL_DEL, device.fd, nullptr);
    close(device.fd);
    devices_.erase(device.fd);
    delete &device;
}

void Recorder::take(Device &device, const input_event &event)
{
    if (benching_) {
        if (event.type == EV_KEY) {
            for (auto pending = expected_.begin(); pending != expected_.end(); ++pending) {
                if (pending->code == event.code && pending->value == event.value) {
                    auto taken = std::chrono::duration_cast<std::chrono::microseconds>(
                        last_event_ - pending->written);
                    latencies_.push_back(static_cast<long>(taken.count()));
                    ++sources_[device.label];
                    expected_.erase(pending);
                    break;
                }
            }
        }
        return;
    }
    if (event.type == EV_SYN && event.code == SYN_DROPPED) {
        note(device, event, "dropped");
        device.dropping = true;
        return;
    }
    if (device.dropping) {  // the rest of the damaged frame means nothing
        device.dropping = !(event.type == EV_SYN && event.code == SYN_REPORT);
        return;
    }
    if (event.type == EV_KEY) {
        bool button = event.code >= BTN_MISC && event.code < KEY_OK;
        const char *state = event.value == 0 ? "up" : event.value == 1 ? "down" : "repeat";
        device.keys.push_back(std::string(button ? "button " : "key ") + std::to_string(event.code) +
                              " " + state);
    } else if (event.type == EV_REL) {
        int &axis = event.code == REL_X ? device.rel_x : event.code == REL_Y ? device.rel_y
                  : event.code == REL_WHEEL ? device.wheel : device.hwheel;
        if (event.code == REL_X || event.code == REL_Y || event.code == REL_WHEEL ||
            event.code == REL_HWHEEL) {
            axis += event.value;
            device.moved = true;
        }
    } else if (event.type == EV_ABS && (event.code == ABS_X || event.code == ABS_Y)) {
        (event.code == ABS_X ? device.abs_x : device.abs_y) = event.value;
        device.abs_moved = true;
    } else if (event.type == EV_SYN && event.code == SYN_REPORT) {
        if (device.moved && (device.rel_x != 0 || device.rel_y != 0))
            note(device, event, "move " + std::to_string(device.rel_x) + " " + std::to_string(device.rel_y));
        if (device.moved && device.wheel != 0)
            note(device, event, "wheel " + std::to_string(device.wheel));
        if (device.moved && device.hwheel != 0)
            note(device, event, "hwheel " + std::to_string(device.hwheel));
        if (device.abs_moved)
            note(device, event, "abs " + std::to_string(device.abs_x) + " " + std::to_string(device.abs_y));
        for (const std::string &key : device.keys)
            note(device, event, key);
        device.keys.clear();
        device.rel_x = device.rel_y = device.wheel = device.hwheel = 0;
        device.moved = device.abs_moved = false;
    }
}

void Recorder::note(const Device &device, const input_event &event, const std::string &text)
{
    long long time_us = static_cast<long long>(event.input_event_sec) * 1000000 + event.input_event_usec;
    lines_.push_back({time_us, sequence_++, device.label + " " + text});
}

std::chrono::steady_clock::time_point Recorder::last_event()
{
    std::lock_guard<std::mutex> hold(lock_);
    return last_event_;
}

std::vector<std::string> Recorder::finish()
{
    std::uint64_t one = 1;
    if (write(wake_, &one, sizeof one) < 0)
        return {};
    thread_.join();
    std::lock_guard<std::mutex> hold(lock_);
    for (auto &device : devices_) {
        close(device.first);
        delete device.second;
    }
    devices_.clear();
    std::stable_sort(lines_.begin(), lines_.end(),
                     [](const Line &a, const Line &b) { return a.time_us < b.time_us; });
    std::vector<std::string> texts;
    for (const Line &line : lines_)
        texts.push_back(line.text);
    return texts;
}

void Recorder::bench(bool on)
{
    std::lock_guard<std::mutex> hold(lock_);
    benching_ = on;
    if (on) {
        expected_.clear();
        latencies_.clear();
        sources_.clear();
        lost_ = 0;
    } else {
        lost_ += static_cast<long>(expected_.size());
        expected_.clear();
    }
}

void Recorder::expect(int code, int value, std::chrono::steady_clock::time_point written)
{
    std::lock_guard<std::mutex> hold(lock_);
    expected_.push_back({code, value, written});
}

void Recorder::bench_results(std::vector<long> &latencies, long &lost,
                             std::map<std::string, long> &sources)
{
    std::lock_guard<std::mutex> hold(lock_);
    latencies = latencies_;
    lost = lost_;
    sources = sources_;
}
