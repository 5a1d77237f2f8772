#ifndef STROVEN_STROKE_TEXT_H
#define STROVEN_STROKE_TEXT_H

// One stroke as a line of text, the same in stroke scripts and transcripts:
//   key DEV SCAN (down|up) [e0] [extra=N]        key DEV SCAN flags=N [extra=N]
//   mouse DEV (rel|abs|moves=N) X Y [left-down] [left-up] [buttons=N]
//         [reserved=N] [extra=N]
// Numbers are decimal or 0x hexadecimal. flags=, moves= and buttons= give the
// whole word, for bits that have no name.

#include "device_stroke.h"

#include <cstddef>
#include <string>
#include <vector>

// Room for the longest stroke text and its terminating zero.
const std::size_t STROKE_TEXT_SIZE = 128;

// The canonical text of a stroke; the parser reads it back unchanged.
// format_stroke_text writes it into `out` (cut short, but always terminated,
// when `size` is below STROKE_TEXT_SIZE) and returns its length; it allocates
// nothing, for capture loops.
std::size_t format_stroke_text(DeviceId device, const StrokeBuffer &stroke, char *out,
                               std::size_t size);
std::string format_stroke(DeviceId device, const StrokeBuffer &stroke);

// The words of one line, up to a '#' comment.
std::vector<std::string> split_words(const std::string &line);

// Reads a stroke from its words ("key" or "mouse" first). On failure returns
// false and says what is wrong in error.
bool parse_stroke(const std::vector<std::string> &words, DeviceStroke &out, std::string &error);

// A word of the input as an error message shows it: in quotes, cut to a
// readable length, with what is not printable written as \xNN. A path is
// cut only where no path reaches, and keeps its backslashes (Windows's
// separator) as they are.
std::string shown_word(const std::string &word);
std::string shown_path(const std::string &path);

// A whole number in decimal or 0x hexadecimal, optionally negative, within
// [low, high].
bool parse_number(const std::string &word, long long low, long long high, long long &value);

#endif
