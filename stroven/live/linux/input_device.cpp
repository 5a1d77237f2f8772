#include "live/linux/input_device.h"

#include <cstring>

namespace {

const unsigned int LETTERS[] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};

bool has_typewriter_keys(const DeviceCapabilities &capabilities)
{
    if (!has_bit(capabilities.keys, KEY_ESC))
        return false;
    for (unsigned int letter : LETTERS) {
        if (!has_bit(capabilities.keys, letter))
            return false;
    }
    return true;
}

std::string mark_of(long pid)
{
    return "stroven-" + std::to_string(pid) + "/";
}

} // namespace

DeviceRoles classify_device(const DeviceCapabilities &capabilities)
{
    bool keys = has_bit(capabilities.events, EV_KEY);
    DeviceRoles roles;
    roles.keyboard = keys && has_typewriter_keys(capabilities);
    roles.mouse = keys && has_bit(capabilities.events, EV_REL) &&
                  has_bit(capabilities.relative, REL_X) && has_bit(capabilities.relative, REL_Y) &&
                  has_bit(capabilities.keys, BTN_LEFT);
    return roles;
}

bool same_identity(const DeviceIdentity &a, const DeviceIdentity &b)
{
    return a.name == b.name && a.phys == b.phys && a.ids.bustype == b.ids.bustype &&
           a.ids.vendor == b.ids.vendor && a.ids.product == b.ids.product &&
           a.ids.version == b.ids.version;
}

std::string marked_phys(long pid, const std::string &source_phys)
{
    return mark_of(pid) + source_phys;
}

bool holds_own_mark(const std::string &phys, long pid)
{
    // A mark starts the path or follows another mark's slash: the same text
    // inside some device's own path is no mark.
    const std::string mark = mark_of(pid);
    for (std::size_t at = phys.find(mark); at != std::string::npos; at = phys.find(mark, at + 1)) {
        if (at == 0 || phys[at - 1] == '/')
            return true;
    }
    return false;
}
