#include "live/windows/dpi_points.h"

#include <windows.h>

#include <cstring>

ScreenScale current_screen_scale()
{
    // The display mode is the screen's physical size whatever the process
    // declares; the screen metrics are scaled for a process without DPI
    // awareness. A mode that cannot be read leaves the points unscaled.
    DEVMODEW mode;
    std::memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    ScreenScale scale = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) {
        scale.physical_width = static_cast<int32_t>(mode.dmPelsWidth);
        scale.physical_height = static_cast<int32_t>(mode.dmPelsHeight);
    }
    return scale;
}
