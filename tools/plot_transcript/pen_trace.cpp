#include "pen_trace.h"

#include "device_stroke.h"
#include "screen_clamp.h"
#include "stroke_text.h"

#include <sstream>

namespace {

struct Pen {
    double x;
    double y;
    bool down;
};

// The move comes first, then the button change, as the system applies a
// stroke that carries both.
void apply(Pen &pen, const MouseStroke &mouse, int32_t width, int32_t height,
           std::vector<PenPath> &paths)
{
    if (carries_movement(mouse)) {
        if (mouse.move_flags & MOVE_ABSOLUTE) {
            pen.x = mouse.x * static_cast<double>(width) / 65535.0;
            pen.y = mouse.y * static_cast<double>(height) / 65535.0;
        } else {
            pen.x = held_on_screen(pen.x + mouse.x, width);
            pen.y = held_on_screen(pen.y + mouse.y, height);
        }
        if (pen.down)
            paths.back().push_back({pen.x, pen.y});
    }
    if ((mouse.button_flags & LEFT_BUTTON_PRESS) && !pen.down) {
        pen.down = true;
        paths.push_back(PenPath(1, PixelPoint{pen.x, pen.y}));
    }
    if (mouse.button_flags & LEFT_BUTTON_RELEASE)
        pen.down = false;
}

} // namespace

bool trace_transcript(const std::string &text, int32_t width, int32_t height,
                      std::vector<PenPath> &paths, std::string &error)
{
    paths.clear();
    if (width < 1 || height < 1) {
        error = "the screen needs a width and a height of at least 1";
        return false;
    }
    Pen pen = {static_cast<double>(width / 2), static_cast<double>(height / 2), false};
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::string::size_type space = line.find(' ');
        std::string kind = line.substr(0, space);
        if (kind != "sent" && kind != "direct")
            continue;
        // A send may carry several records: "sent STROKE ; STROKE".
        std::istringstream records(space == std::string::npos ? "" : line.substr(space + 1));
        std::string record;
        while (std::getline(records, record, ';')) {
            DeviceStroke stroke;
            std::string problem;
            if (!parse_stroke(split_words(record), stroke, problem)) {
                error = "line " + std::to_string(number) + ": " + problem;
                return false;
            }
            if (is_mouse_device(stroke.device))
                apply(pen, stroke.stroke.mouse, width, height, paths);
        }
    }
    return true;
}
