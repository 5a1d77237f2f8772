// relay: the barest evdev relay, the yardstick of the latency benchmark
// (Linux only, not on the library). It grabs every keyboard there is at
// start, gives each a uinput clone with its keys, and writes every event
// it reads to the clone as it comes: all pending events per wakeup, in one
// write. Creates the file named by STROVEN_READY once it relays, as the
// library does, so the benchmark knows when to begin. SIGTERM and SIGINT
// end it (exit code 0); the kernel then drops its grabs and its clones.

#include <linux/input.h>
#include <linux/uinput.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

const int MAX_DEVICES = 16;
const int BATCH = 64;

volatile std::sig_atomic_t ending = 0;

void end_relay(int)
{
    ending = 1;
}

bool has_bit(const unsigned long *bits, int bit)
{
    const int width = 8 * sizeof(unsigned long);
    return (bits[bit / width] >> (bit % width)) & 1UL;
}

// A uinput device with the source's name, ids and keys; -1 on failure.
int make_clone(int source)
{
    unsigned long keys[KEY_MAX / (8 * sizeof(unsigned long)) + 1] = {};
    uinput_setup setup{};
    if (ioctl(source, EVIOCGBIT(EV_KEY, sizeof keys), keys) < 0 ||
        ioctl(source, EVIOCGNAME(sizeof setup.name), setup.name) < 0 || ioctl(source, EVIOCGID, &setup.id) < 0)
        return -1;
    int clone = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    bool ok = clone >= 0 && ioctl(clone, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(clone, UI_SET_PHYS, "relay") == 0;
    for (int key = 0; ok && key < KEY_MAX; ++key) {
        if (has_bit(keys, key))
            ok = ioctl(clone, UI_SET_KEYBIT, key) == 0;
    }
    if (ok && ioctl(clone, UI_DEV_SETUP, &setup) == 0 && ioctl(clone, UI_DEV_CREATE) == 0)
        return clone;
    if (clone >= 0)
        close(clone);
    return -1;
}

bool is_keyboard(int fd)
{
    unsigned long keys[KEY_MAX / (8 * sizeof(unsigned long)) + 1] = {};
    return ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys) >= 0 && has_bit(keys, KEY_Q);
}

} // namespace

int main()
{
    struct sigaction ends {};
    ends.sa_handler = end_relay;  // no SA_RESTART: the wait returns
    sigaction(SIGTERM, &ends, nullptr);
    sigaction(SIGINT, &ends, nullptr);
    int epoll = epoll_create1(EPOLL_CLOEXEC);
    int clones[MAX_DEVICES];
    int count = 0;
    DIR *dir = opendir("/dev/input");
    std::vector<std::string> nodes;
    while (dirent *entry = dir != nullptr ? readdir(dir) : nullptr) {
        if (std::strncmp(entry->d_name, "event", 5) == 0)
            nodes.push_back(std::string("/dev/input/") + entry->d_name);
    }
    if (dir != nullptr)
        closedir(dir);
    for (const std::string &node : nodes) {
        int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 || count == MAX_DEVICES || !is_keyboard(fd) || ioctl(fd, EVIOCGRAB, 1) < 0) {
            if (fd >= 0)
                close(fd);
            continue;
        }
        clones[count] = make_clone(fd);
        if (clones[count] < 0) {
            std::fprintf(stderr, "relay: cannot clone %s\n", node.c_str());
            return 1;
        }
        epoll_event interest{};
        interest.events = EPOLLIN;
        interest.data.u64 = (static_cast<std::uint64_t>(fd) << 32) | static_cast<std::uint32_t>(clones[count]);
        epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &interest);
        ++count;
    }
    if (count == 0) {
        std::fprintf(stderr, "relay: no keyboard to relay\n");
        return 1;
    }
    if (const char *ready = std::getenv("STROVEN_READY"))
        close(open(ready, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    epoll_event ready[MAX_DEVICES];
    input_event events[BATCH];
    while (!ending) {
        int woken = epoll_wait(epoll, ready, MAX_DEVICES, -1);
        for (int i = 0; i < woken; ++i) {
            int source = static_cast<int>(ready[i].data.u64 >> 32), clone = static_cast<int>(ready[i].data.u64);
            ssize_t size;
            while ((size = read(source, events, sizeof events)) > 0) {
                if (write(clone, events, static_cast<std::size_t>(size)) != size)
                    return 1;
            }
        }
    }
    return 0;
}
