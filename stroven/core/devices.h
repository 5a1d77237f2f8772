#ifndef STROVEN_DEVICES_H
#define STROVEN_DEVICES_H

#include "device_stroke.h"
#include "stroven.h"

#include <cstddef>
#include <cstdint>

// Whether a device's filter mask diverts this stroke. Keyboards: 0x0001
// selects presses and 0x0002 releases, whatever the other flags. Mice:
// 0x0001 left-button presses, 0x0002 left-button releases, 0x1000 strokes
// that carry movement (a nonzero offset, or any absolute position).
bool filter_selects(uint16_t mask, DeviceId device, const StrokeBuffer &stroke);

#endif
