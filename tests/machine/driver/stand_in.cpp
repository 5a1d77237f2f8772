#include "stand_in.h"

#include <linux/uinput.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <dirent.h>

namespace {

const int NODE_WAIT_MS = 10000;
const int MAX_FRAME = 8;

bool set_bits(int fd, unsigned long request, const int *codes, int count)
{
    for (int i = 0; i < count; ++i) {
        if (ioctl(fd, request, codes[i]) < 0)
            return false;
    }
    return true;
}

bool set_capabilities(int fd, const StandInSetup &setup)
{
    bool keys = setup.kind != DeviceKind::mouse, pointer = setup.kind != DeviceKind::keyboard;
    bool ok = ioctl(fd, UI_SET_EVBIT, EV_KEY) == 0;
    if (keys) {
        // The whole main block, the keypad and the media keys of a PC keyboard.
        for (int code = KEY_ESC; code <= KEY_MICMUTE && ok; ++code)
            ok = ioctl(fd, UI_SET_KEYBIT, code) == 0;
        if (setup.repeat)
            ok = ok && ioctl(fd, UI_SET_EVBIT, EV_REP) == 0;
    }
    if (pointer) {
        static const int buttons[] = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA};
        static const int axes[] = {REL_X, REL_Y, REL_WHEEL, REL_HWHEEL};
        ok = ok && set_bits(fd, UI_SET_KEYBIT, buttons, 5) && ioctl(fd, UI_SET_EVBIT, EV_REL) == 0 &&
             set_bits(fd, UI_SET_RELBIT, axes, 4);
    }
    return ok && ioctl(fd, UI_SET_PHYS, setup.phys.c_str()) == 0;
}

// The eventN below /sys/devices/virtual/input/SYSNAME.
std::string event_node(int fd)
{
    char sysname[64] = {};
    if (ioctl(fd, UI_GET_SYSNAME(sizeof sysname - 1), sysname) < 0)
        return "";
    std::string folder = std::string("/sys/devices/virtual/input/") + sysname;
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr)
        return "";
    std::string node;
    while (dirent *entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, "event", 5) == 0)
            node = std::string("/dev/input/") + entry->d_name;
    }
    closedir(dir);
    return node;
}

} // namespace

bool plug_stand_in(const StandInSetup &setup, StandIn &out, std::string &error)
{
    out.setup = setup;
    out.fd = open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (out.fd < 0) {
        error = std::string("cannot open /dev/uinput: ") + std::strerror(errno);
        return false;
    }
    uinput_setup kernel_setup{};
    kernel_setup.id = setup.id;
    std::strncpy(kernel_setup.name, setup.name.c_str(), UINPUT_MAX_NAME_SIZE - 1);
    if (!set_capabilities(out.fd, setup) || ioctl(out.fd, UI_DEV_SETUP, &kernel_setup) < 0 ||
        ioctl(out.fd, UI_DEV_CREATE) < 0) {
        error = "cannot make stand-in " + std::to_string(setup.number) + ": " + std::strerror(errno);
        close(out.fd);
        return false;
    }
    out.node = event_node(out.fd);
    struct stat status;
    for (int waited = 0; !out.node.empty() && stat(out.node.c_str(), &status) != 0; ++waited) {
        if (waited == NODE_WAIT_MS) {
            out.node.clear();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (out.node.empty()) {
        error = "stand-in " + std::to_string(setup.number) + ": its event node never appeared";
        unplug_stand_in(out);
        return false;
    }
    return true;
}

void unplug_stand_in(StandIn &device)
{
    if (device.fd >= 0) {
        ioctl(device.fd, UI_DEV_DESTROY);
        close(device.fd);
    }
    device.fd = -1;
}

bool emit_frame(const StandIn &device, const Event *events, int count)
{
    input_event frame[MAX_FRAME + 1] = {};
    if (count > MAX_FRAME)
        return false;
    for (int i = 0; i < count; ++i) {
        frame[i].type = static_cast<__u16>(events[i].type);
        frame[i].code = static_cast<__u16>(events[i].code);
        frame[i].value = events[i].value;
    }
    frame[count].type = EV_SYN;
    frame[count].code = SYN_REPORT;
    ssize_t size = static_cast<ssize_t>(sizeof frame[0] * (count + 1));
    return write(device.fd, frame, size) == size;
}

bool permit_stand_in(const StandIn &device, long gap_us, std::string &error)
{
    const gid_t input_group = 101; // the test machine's input group
    bool given = chown(device.node.c_str(), 0, input_group) == 0;
    std::this_thread::sleep_for(std::chrono::microseconds(gap_us));
    given = given && chmod(device.node.c_str(), 0660) == 0;
    if (!given)
        error = "cannot give " + device.node + " to the input group: " + std::strerror(errno);
    return given;
}

std::thread replug_stand_in(StandIn &device, long wait_us, std::function<void(const StandIn &, bool plugged)> noted)
{
    return std::thread([&device, wait_us, noted] {
        std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
        noted(device, false);
        unplug_stand_in(device);
        std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
        std::string error;
        if (plug_stand_in(device.setup, device, error))
            noted(device, true);
        else
            std::fprintf(stderr, "input_driver: %s\n", error.c_str());
    });
}
