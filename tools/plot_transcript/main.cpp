// plot_transcript: renders what a paint program under the pointer would have
// drawn from a transcript of the stand-in capture library, as a PNG.
//
//   plot_transcript WIDTHxHEIGHT TRANSCRIPT OUTPUT.png [SCALE]
//
// WIDTHxHEIGHT is the screen the strokes were made on (absolute positions
// 0..65535 span it); SCALE (default 1) sizes the picture against it.

#include "pen_trace.h"

#include <cairo.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

const double LINE_WIDTH = 2.0; // in screen pixels

int usage()
{
    std::fputs("usage: plot_transcript WIDTHxHEIGHT TRANSCRIPT OUTPUT.png [SCALE]\n", stderr);
    return 2;
}

bool parse_size(const char *text, int32_t &width, int32_t &height)
{
    int w = 0, h = 0;
    char end = 0;
    if (std::sscanf(text, "%dx%d%c", &w, &h, &end) != 2 || w < 1 || h < 1 || w > 16384 || h > 16384)
        return false;
    width = w;
    height = h;
    return true;
}

bool parse_scale(const char *text, double &scale)
{
    char *end = nullptr;
    scale = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(scale) && scale > 0.0 && scale <= 4.0;
}

bool read_file(const char *path, std::string &text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return !in.bad();
}

// White paper, black pencil.
bool render(const std::vector<PenPath> &paths, int32_t width, int32_t height, double scale,
            const char *output)
{
    int picture_width = static_cast<int>(std::lround(width * scale));
    int picture_height = static_cast<int>(std::lround(height * scale));
    if (picture_width < 1)
        picture_width = 1;
    if (picture_height < 1)
        picture_height = 1;
    cairo_surface_t *surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture_width, picture_height);
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, LINE_WIDTH);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const PenPath &path : paths) {
        // Pixel centres, so that a line along a row covers that row.
        cairo_move_to(cr, path[0].x + 0.5, path[0].y + 0.5);
        for (const PixelPoint &point : path)
            cairo_line_to(cr, point.x + 0.5, point.y + 0.5);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_status_t status = cairo_surface_write_to_png(surface, output);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "plot_transcript: cannot write '%s': %s\n", output,
                     cairo_status_to_string(status));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5)
        return usage();
    int32_t width = 0, height = 0;
    double scale = 1.0;
    if (!parse_size(argv[1], width, height)) {
        std::fprintf(stderr, "plot_transcript: '%s' is not a screen size such as 1920x1080\n", argv[1]);
        return 2;
    }
    if (argc == 5 && !parse_scale(argv[4], scale)) {
        std::fprintf(stderr, "plot_transcript: '%s' is not a scale above 0 and up to 4\n", argv[4]);
        return 2;
    }
    std::string text;
    if (!read_file(argv[2], text)) {
        std::fprintf(stderr, "plot_transcript: cannot read '%s': %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    std::vector<PenPath> paths;
    std::string error;
    if (!trace_transcript(text, width, height, paths, error)) {
        std::fprintf(stderr, "plot_transcript: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    return render(paths, width, height, scale, argv[3]) ? 0 : 1;
}
