#ifndef STROVEN_STROKE_TEXT_H
#define STROVEN_STROKE_TEXT_H

// One stroke as a line of text, the same in stroke scripts and transcripts:
//   key DEV SCAN (down|up) [e0] [extra=N]        key DEV SCAN flags=N [extra=N]
//   mouse DEV (rel|abs|moves=N) X Y [left-down] [left-up] [buttons=N]
//         [reserved=N] [extra=N]
// Numbers are decimal or 0x hexadecimal. flags=, moves= and buttons= give the
// whole word, for bits that have no name.

#include "devices.h"

#include <string>
#include <vector>

// The canonical text of a stroke; the parser reads it back unchanged.
std::string format_stroke(DeviceId device, const StrokeBuffer &stroke);

// Reads a stroke from its words ("key" or "mouse" first). On failure returns
// false and says what is wrong in error.
bool parse_stroke(const std::vector<std::string> &words, DeviceStroke &out, std::string &error);

// A word of the input as an error message shows it: in quotes, cut to a
// readable length, with what is not printable written as \xNN. A path is
// cut only where no path reaches.
std::string shown_word(const std::string &word);
std::string shown_path(const std::string &path);

// A whole number in decimal or 0x hexadecimal, optionally negative, within
// [low, high].
bool parse_number(const std::string &word, long long low, long long high, long long &value);

#endif
