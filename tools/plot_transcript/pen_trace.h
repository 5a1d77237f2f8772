#ifndef PEN_TRACE_H
#define PEN_TRACE_H

// What a paint program under the pointer would draw from the mouse strokes
// that reached the system: a line along every move made while the left
// button is down.

#include <cstdint>
#include <string>
#include <vector>

struct PixelPoint {
    double x;
    double y;
};

// One stroke of the pen: from a press to the release.
typedef std::vector<PixelPoint> PenPath;

// Reads a transcript of the stand-in library. The strokes that reached the
// system ("sent" and "direct" lines) move one pointer on a screen of width
// by height pixels, which starts at its centre: absolute positions are
// scaled from 0..65535, relative moves are taken as pixels. Other lines are
// passed over. On a line that cannot be read, returns false with the line's
// number and the problem in error.
bool trace_transcript(const std::string &text, int32_t width, int32_t height,
                      std::vector<PenPath> &paths, std::string &error);

#endif
