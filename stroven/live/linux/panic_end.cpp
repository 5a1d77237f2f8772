#include "live/linux/panic_end.h"

#include "live/linux/chord_relay.h"
#include "live/linux/evdev_strokes.h"
#include "live/linux/grab.h"
#include "live/linux/reader.h"
#include "live/linux/send.h"

void end_at_panic_chord(LinuxCapture &capture, Node *seen_on, int chord_key)
{
    if (capture.ended)
        return;
    capture.ended = true;
    if (seen_on != nullptr && seen_on->writable) { // a node opened to read only keeps repeating it
        input_event release[2] = {make_event(EV_KEY, static_cast<uint16_t>(chord_key), 0),
                                  make_event(EV_SYN, SYN_REPORT, 0)};
        write_events(seen_on->fd, release, 2);
    }
    for (auto &node : capture.nodes)
        let_go(capture, *node);
    remove_library_devices(capture);
    // The user's keyboard is free already; the others follow at once.
    if (seen_on != nullptr)
        relay_chord(capture.relay_fd, capture.relay_name, seen_on->fd);
    // Ended: nothing more to hear. The socket stays open until the capture
    // is freed, since the reader may be reading it now, outside the lock.
    if (capture.relay_fd >= 0)
        remove_from_epoll(capture.epoll_fd, capture.relay_fd);
    end_capture(capture);
}
