#ifndef INPUT_DRIVER_RECORDER_DEVICE_H
#define INPUT_DRIVER_RECORDER_DEVICE_H

// One device the recorder reads, and the frame being read from it: shared by
// the reading (recorder.cpp) and the lines made of its events
// (recorder_lines.cpp).

#include "recorder.h"

#include <string>
#include <vector>

struct Recorder::Device {
    int fd;
    std::string node, label;
    int rel_x = 0, rel_y = 0, wheel = 0, hwheel = 0;
    int abs_x = 0, abs_y = 0;
    bool moved = false, abs_moved = false, dropping = false;
    std::vector<std::string> keys;  // of the frame being read
};

#endif
