// Screen size on Linux: the primary output of the X display named by DISPLAY
// (XRandR), else the display's default screen. The display is opened once
// for both figures; with no display both are 0.
#include "screen.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

struct ScreenSize {
    int32_t width;
    int32_t height;
};

bool primary_output_size(Display *display, ScreenSize &size)
{
    int event_base = 0, error_base = 0;
    if (!XRRQueryExtension(display, &event_base, &error_base))
        return false;
    Window root = DefaultRootWindow(display);
    RROutput primary = XRRGetOutputPrimary(display, root);
    if (primary == None)
        return false;
    XRRScreenResources *resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources == nullptr)
        return false;
    bool found = false;
    XRROutputInfo *output = XRRGetOutputInfo(display, resources, primary);
    if (output != nullptr && output->crtc != None) {
        XRRCrtcInfo *crtc = XRRGetCrtcInfo(display, resources, output->crtc);
        if (crtc != nullptr) {
            size.width = static_cast<int32_t>(crtc->width);
            size.height = static_cast<int32_t>(crtc->height);
            found = size.width > 0 && size.height > 0;
            XRRFreeCrtcInfo(crtc);
        }
    }
    if (output != nullptr)
        XRRFreeOutputInfo(output);
    XRRFreeScreenResources(resources);
    return found;
}

ScreenSize read_screen_size()
{
    ScreenSize size = {0, 0};
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return size;
    if (!primary_output_size(display, size)) {
        int screen = DefaultScreen(display);
        size.width = DisplayWidth(display, screen);
        size.height = DisplayHeight(display, screen);
    }
    XCloseDisplay(display);
    return size;
}

const ScreenSize &screen_size()
{
    static const ScreenSize size = read_screen_size();
    return size;
}

} // namespace

int32_t query_screen_width()
{
    return screen_size().width;
}

int32_t query_screen_height()
{
    return screen_size().height;
}
