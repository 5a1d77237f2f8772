#ifndef STROVEN_SCRIPT_H
#define STROVEN_SCRIPT_H

// A stroke script: one item per line, in the order the simulated devices
// produce them. Beside the strokes (see stroke_text.h):
//   wait-for PATH   hold playback until the file PATH exists (tests use it
//                   to keep a program waiting)
//   signal PATH     create the empty file PATH when playback reaches it
//   stop [RESULT]   from here on receive returns RESULT (0 or less; 0 when
//                   left out), as a capture library does once it fails
// '#' starts a comment; blank lines are skipped. The script's end acts as
// "stop 0".

#include "stroke_text.h"

#include <string>
#include <vector>

enum class ScriptAction { stroke, wait_for, signal, stop };

struct ScriptItem {
    ScriptAction action;
    int line;              // where it stands in the script, from 1
    DeviceStroke stroke;   // for stroke
    std::string path;      // for wait_for and signal
    int result;            // for stop
};

// The words of one line, up to a '#' comment.
std::vector<std::string> split_words(const std::string &line);

// Parses the whole text; on the first bad line returns false with an error
// that names the source, the line and what is wrong ("script.txt:3: ...").
bool parse_script(const std::string &text, const std::string &source,
                  std::vector<ScriptItem> &items, std::string &error);

#endif
