#ifndef STROVEN_SCRIPT_H
#define STROVEN_SCRIPT_H

// A stroke script: one item per line, in the order the simulated devices
// produce them. Beside the strokes (see stroke_text.h):
//   wait-for PATH   hold playback until the file PATH exists (tests use it
//                   to keep a program waiting)
//   signal PATH     create the empty file PATH when playback reaches it
//   stop [RESULT]   from here on receive returns RESULT (0 or less; 0 when
//                   left out), as a capture library does once it fails
// '#' starts a comment; blank lines are skipped; a UTF-8 byte-order mark at
// the start is skipped. The script's end acts as "stop 0".
//
// A script is checked line by line as it is read, and the first zero byte,
// bad line, line longer than SCRIPT_LINE_LIMIT or byte past
// SCRIPT_SIZE_LIMIT stops the reading at once: an
// endless or binary input fails fast, and nothing of a bad script is played.
// What is kept is the parsed items in a compact form, not the text.

#include "script/script_store.h"
#include "stroke_text.h"

#include <cstddef>
#include <string>
#include <vector>

// The most a script may hold: a long recording fits, an endless input stops.
const std::size_t SCRIPT_SIZE_LIMIT = std::size_t(256) << 20;
// The most one line may hold (a path of the longest the system takes fits):
// what is held while a line is read stays small whatever the script holds.
const std::size_t SCRIPT_LINE_LIMIT = 16 * 1024;

// Reading a script in blocks as they come.
struct ScriptReader {
    std::string source;  // named in errors: the path, or "standard input"
    std::size_t limit;   // bytes
    std::size_t bytes_read;
    int line_number;     // of the line being read, from 1
    std::string line;    // the line so far
    bool failed;
    std::string error;   // "source:line: problem"
    Script *script;
};

void start_reading(ScriptReader &reader, const std::string &source, Script &script,
                   std::size_t limit = SCRIPT_SIZE_LIMIT);
// Takes the next block; false once the script has failed (then the error
// is set and further blocks are not looked at).
bool read_block(ScriptReader &reader, const char *bytes, std::size_t size);
// The end of the input: reads a last line without a line end.
bool finish_reading(ScriptReader &reader);

// The whole text at once; on the first bad line returns false with an error
// that names the source, the line and what is wrong ("script.txt:3: ...").
bool parse_script(const std::string &text, const std::string &source, Script &script, std::string &error);

#endif
