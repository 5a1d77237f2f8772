#include "live/linux/send.h"

#include "live/linux/evdev_io.h"
#include "live/linux/evdev_strokes.h"

#include <cstring>
#include <new>

namespace {

// The most events one stroke makes (a mouse stroke's movement, button and end).
const std::size_t STROKE_EVENTS = 5;

struct Target {
    int fd;
    uint8_t *down;      // the keys the device holds down
    const Node *clone;  // the node it is the clone of; null for the library's own
    const char *role;   // the library's own: which
};

Target clone_of(LinuxCapture &capture, DeviceId device)
{
    for (auto &node : capture.nodes) {
        if ((node->keyboard == device || node->mouse == device) && node->clone_fd >= 0)
            return {node->clone_fd, node->clone_down, node.get(), nullptr};
    }
    return {-1, nullptr, nullptr, nullptr};
}

// A keyboard stroke goes out through the clone of its device, else the
// library's keyboard; a relative mouse stroke through the mouse's clone,
// else the library's mouse (made when first needed); an absolute one
// through the library's pointer.
Target target_of(LinuxCapture &capture, DeviceId device, const StrokeBuffer &stroke)
{
    if (is_mouse_device(device) && (stroke.mouse.move_flags & MOVE_ABSOLUTE))
        return {capture.pointer.fd, capture.pointer.down, nullptr, "the library's pointer"};
    Target clone = clone_of(capture, device);
    if (clone.fd >= 0)
        return clone;
    if (is_keyboard_device(device))
        return {capture.keyboard.fd, capture.keyboard.down, nullptr, "the library's keyboard"};
    if (capture.mouse.fd < 0)
        capture.mouse.fd = make_library_device(capture, library_mouse_capabilities, "stroven mouse", 2, "mouse");
    return {capture.mouse.fd, capture.mouse.down, nullptr, "the library's mouse"};
}

// Writes what the batch holds to its target: the strokes that went out.
int deliver(LinuxCapture &capture, EventBatch &batch, const Target &target)
{
    int strokes = batch.strokes;
    if (flush_batch(batch))
        return strokes;
    tell_write_failure(capture, target.clone != nullptr ? shown_device(*target.clone).c_str() : target.role);
    return 0;
}

} // namespace

int make_library_device(LinuxCapture &capture, void (*capabilities_of)(DeviceCapabilities &),
                        const char *name, uint16_t product, const char *role)
{
    std::unique_ptr<DeviceCapabilities> capabilities(new (std::nothrow) DeviceCapabilities);
    if (capabilities == nullptr)
        return -1;
    capabilities_of(*capabilities);
    input_id ids;
    std::memset(&ids, 0, sizeof ids);
    ids.bustype = BUS_VIRTUAL;
    ids.vendor = 0x5354; // "ST"
    ids.product = product;
    ids.version = 1;
    return create_uinput_device(capture.uinput_path, *capabilities, name, ids, marked_phys(capture.pid, role));
}

void remove_library_devices(LinuxCapture &capture)
{
    for (LibraryDevice *device : {&capture.keyboard, &capture.mouse, &capture.pointer}) {
        destroy_uinput_device(device->fd);
        device->fd = -1;
        std::memset(device->down, 0, sizeof device->down);
    }
}

int send_live(void *state, DeviceId device, const void *strokes, unsigned int count)
{
    LinuxCapture &capture = *static_cast<LinuxCapture *>(state);
    std::size_t size = record_size(device);
    if (size == 0)
        return 0;
    const unsigned char *bytes = static_cast<const unsigned char *>(strokes);
    std::lock_guard<std::mutex> guard(capture.lock);
    // Once the panic chord has ended the capture, the program types nothing
    // more: what it sends then comes too late, and a program gone wrong must
    // not keep typing after the user stopped it. (Its devices are gone too.)
    if (capture.ended)
        return 0;
    EventBatch batch;
    Target current = {-1, nullptr, nullptr, nullptr};
    start_batch(batch, current.fd, current.down);
    int sent = 0;
    for (unsigned int i = 0; i < count; ++i) {
        StrokeBuffer record;
        std::memset(&record, 0, sizeof record);
        std::memcpy(&record, bytes + i * size, size);
        Target target = target_of(capture, device, record);
        if (target.fd != current.fd || batch_room(batch) < STROKE_EVENTS) {
            sent += deliver(capture, batch, current);
            current = target;
            start_batch(batch, current.fd, current.down);
        }
        if (target.fd < 0)
            continue;
        // The keys as the batch leaves them: a second press in this call is a repeat.
        std::size_t added = is_keyboard_device(device)
                                ? key_stroke_events(record.key, batch.keys_after, batch.events + batch.count)
                                : mouse_stroke_events(record.mouse, batch.events + batch.count);
        take_into_batch(batch, added);
        if (added > 0 || is_mouse_device(device))
            ++batch.strokes; // a mouse stroke that changes nothing counts as delivered
    }
    return sent + deliver(capture, batch, current);
}
