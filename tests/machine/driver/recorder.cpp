#include "recorder.h"
#include "recorder_device.h"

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
