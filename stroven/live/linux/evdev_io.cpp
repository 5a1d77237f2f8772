#include "live/linux/evdev_io.h"

#include "live/linux/evdev_keys.h"
#include "live/linux/evdev_strokes.h"

#include <linux/uinput.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool read_bits(int fd, unsigned int type, uint8_t *bits, std::size_t size)
{
    std::memset(bits, 0, size);
    return ioctl(fd, EVIOCGBIT(type, size), bits) >= 0;
}

std::string read_text(int fd, unsigned long request_of_size_256)
{
    char text[256];
    std::memset(text, 0, sizeof text);
    if (ioctl(fd, request_of_size_256, text) < 0)
        return std::string();
    text[sizeof text - 1] = '\0';
    return text;
}

bool set_bits(int fd, unsigned long request, const uint8_t *bits, unsigned int last)
{
    for (unsigned int bit = 0; bit <= last; ++bit) {
        if (has_bit(bits, bit) && ioctl(fd, request, bit) < 0)
            return false;
    }
    return true;
}

void clear_capabilities(DeviceCapabilities &capabilities)
{
    std::memset(&capabilities, 0, sizeof capabilities);
}

// A pointer's start: nothing but the left, right and middle buttons.
void three_buttons(DeviceCapabilities &capabilities)
{
    clear_capabilities(capabilities);
    set_bit(capabilities.events, EV_KEY);
    for (unsigned int button : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE})
        set_bit(capabilities.keys, button);
}

} // namespace

bool read_capabilities(int fd, DeviceCapabilities &capabilities)
{
    clear_capabilities(capabilities);
    DeviceCapabilities &c = capabilities;
    if (!read_bits(fd, 0, c.events, sizeof c.events))
        return false;
    read_bits(fd, EV_KEY, c.keys, sizeof c.keys);
    read_bits(fd, EV_REL, c.relative, sizeof c.relative);
    read_bits(fd, EV_ABS, c.absolute, sizeof c.absolute);
    read_bits(fd, EV_MSC, c.misc, sizeof c.misc);
    read_bits(fd, EV_LED, c.leds, sizeof c.leds);
    read_bits(fd, EV_SW, c.switches, sizeof c.switches);
    read_bits(fd, EV_SND, c.sounds, sizeof c.sounds);
    ioctl(fd, EVIOCGPROP(sizeof c.properties), c.properties);
    for (unsigned int axis = 0; axis <= ABS_MAX; ++axis) {
        if (has_bit(c.absolute, axis))
            ioctl(fd, EVIOCGABS(axis), &c.axes[axis]);
    }
    return true;
}

bool read_identity(int fd, DeviceIdentity &identity)
{
    std::memset(&identity.ids, 0, sizeof identity.ids);
    if (ioctl(fd, EVIOCGID, &identity.ids) < 0)
        return false;
    identity.name = read_text(fd, EVIOCGNAME(256));
    identity.phys = read_text(fd, EVIOCGPHYS(256)); // fails, and stays empty, on a device with none
    return true;
}

bool read_keys_down(int fd, uint8_t *keys)
{
    std::memset(keys, 0, KEY_MAX / 8 + 1);
    return ioctl(fd, EVIOCGKEY(KEY_MAX / 8 + 1), keys) >= 0;
}

bool any_key_down(int fd)
{
    uint8_t keys[KEY_MAX / 8 + 1];
    if (!read_keys_down(fd, keys))
        return false;
    for (uint8_t byte : keys) {
        if (byte != 0)
            return true;
    }
    return false;
}

int create_uinput_device(const std::string &uinput_path, const DeviceCapabilities &capabilities,
                         const std::string &name, const input_id &ids, const std::string &phys)
{
    int fd = open(uinput_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const DeviceCapabilities &c = capabilities;
    struct TypeBits {
        unsigned int type;
        unsigned long request;
        const uint8_t *bits;
        unsigned int last;
    };
    const TypeBits types[] = {
        {EV_KEY, UI_SET_KEYBIT, c.keys, KEY_MAX},     {EV_REL, UI_SET_RELBIT, c.relative, REL_MAX},
        {EV_ABS, UI_SET_ABSBIT, c.absolute, ABS_MAX}, {EV_MSC, UI_SET_MSCBIT, c.misc, MSC_MAX},
        {EV_LED, UI_SET_LEDBIT, c.leds, LED_MAX},     {EV_SW, UI_SET_SWBIT, c.switches, SW_MAX},
        {EV_SND, UI_SET_SNDBIT, c.sounds, SND_MAX},
    };
    bool made = true;
    for (const TypeBits &type : types) {
        // The clone repeats no key itself: the source's repeats pass through it.
        if (made && has_bit(c.events, type.type))
            made = ioctl(fd, UI_SET_EVBIT, type.type) >= 0 && set_bits(fd, type.request, type.bits, type.last);
    }
    made = made && set_bits(fd, UI_SET_PROPBIT, c.properties, INPUT_PROP_MAX);
    made = made && ioctl(fd, UI_SET_PHYS, phys.c_str()) >= 0;

    uinput_setup setup;
    std::memset(&setup, 0, sizeof setup);
    setup.id = ids;
    std::strncpy(setup.name, name.c_str(), UINPUT_MAX_NAME_SIZE - 1);
    made = made && ioctl(fd, UI_DEV_SETUP, &setup) >= 0;
    for (unsigned int axis = 0; made && axis <= ABS_MAX; ++axis) {
        if (!has_bit(c.absolute, axis))
            continue;
        uinput_abs_setup abs;
        std::memset(&abs, 0, sizeof abs);
        abs.code = static_cast<uint16_t>(axis);
        abs.absinfo = c.axes[axis];
        made = ioctl(fd, UI_ABS_SETUP, &abs) >= 0;
    }
    made = made && ioctl(fd, UI_DEV_CREATE) >= 0;
    if (!made) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void destroy_uinput_device(int fd)
{
    if (fd < 0)
        return;
    ioctl(fd, UI_DEV_DESTROY);
    close(fd);
}

void library_keyboard_capabilities(DeviceCapabilities &capabilities)
{
    clear_capabilities(capabilities);
    set_bit(capabilities.events, EV_KEY);
    std::size_t count;
    const KeyCodePair *table = key_code_table(count);
    for (std::size_t i = 0; i < count; ++i)
        set_bit(capabilities.keys, table[i].evdev);
}

void library_mouse_capabilities(DeviceCapabilities &capabilities)
{
    three_buttons(capabilities);
    set_bit(capabilities.events, EV_REL);
    for (unsigned int axis : {REL_X, REL_Y, REL_WHEEL})
        set_bit(capabilities.relative, axis);
}

void library_pointer_capabilities(DeviceCapabilities &capabilities)
{
    three_buttons(capabilities);
    set_bit(capabilities.events, EV_ABS);
    for (unsigned int axis : {ABS_X, ABS_Y}) {
        set_bit(capabilities.absolute, axis);
        capabilities.axes[axis].minimum = 0;
        capabilities.axes[axis].maximum = ABSOLUTE_RANGE;
    }
}
