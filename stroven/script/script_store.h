#ifndef STROVEN_SCRIPT_STORE_H
#define STROVEN_SCRIPT_STORE_H

// The items of a parsed stroke script, kept compactly: a key stroke takes 6
// bytes (10 with device information), a mouse stroke 14 (22 with reserved
// or extra set), a wait-for or signal 6 and its path, whatever its text
// took. The bytes sit in blocks of at most 1 MB, so a long script grows
// without being copied as a whole, and a script costs no more memory than
// its text.

#include "core/devices.h"

#include <cstddef>
#include <vector>

enum class ScriptAction { stroke, wait_for, signal, stop };

struct ScriptItem {
    ScriptAction action;
    int line;            // where it stands in the script, from 1 (0 for strokes: not kept)
    DeviceStroke stroke; // for stroke
    const char *path;    // for wait_for and signal, held by the script (its blocks)
    int result;          // for stop
};

struct Script {
    std::vector<std::vector<unsigned char>> blocks;
    std::size_t items;
};

// Where playback has got to.
struct ScriptCursor {
    std::size_t block;
    std::size_t offset;
};

void clear_script(Script &script);
// Throws std::bad_alloc when memory runs out.
void append_item(Script &script, const ScriptItem &item);
// The item at the cursor, which moves past it; false at the end.
bool next_item(const Script &script, ScriptCursor &cursor, ScriptItem &item);
// Bytes held, for what a script costs in memory.
std::size_t script_bytes(const Script &script);

#endif
