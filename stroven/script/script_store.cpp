#include "script/script_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

const std::size_t BLOCK_SIZE = std::size_t(1) << 20;

enum Tag : unsigned char {
    TAG_KEY = 1,        // device, scan code, flags
    TAG_KEY_EXTRA,      // and extra
    TAG_MOUSE,          // device, buttons, moves, x, y
    TAG_MOUSE_FULL,     // and reserved, extra
    TAG_WAIT_FOR,       // line, path and its terminating zero
    TAG_SIGNAL,         // line, path and its terminating zero
    TAG_STOP,           // line, result
};

const std::size_t LONGEST_ITEM = 1 + 1 + sizeof(MouseStroke);

struct Writer {
    unsigned char bytes[LONGEST_ITEM];
    std::size_t size;
};

template <typename T> void put(Writer &writer, T value)
{
    std::memcpy(writer.bytes + writer.size, &value, sizeof value);
    writer.size += sizeof value;
}

template <typename T> T take(const unsigned char *&at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

void encode_stroke(Writer &writer, const DeviceStroke &stroke)
{
    if (is_keyboard_device(stroke.device)) {
        const KeyStroke &key = stroke.stroke.key;
        put<unsigned char>(writer, key.extra != 0 ? TAG_KEY_EXTRA : TAG_KEY);
        put<unsigned char>(writer, static_cast<unsigned char>(stroke.device));
        put(writer, key.scan_code);
        put(writer, key.key_flags);
        if (key.extra != 0)
            put(writer, key.extra);
        return;
    }
    const MouseStroke &mouse = stroke.stroke.mouse;
    bool full = mouse.reserved != 0 || mouse.extra != 0;
    put<unsigned char>(writer, full ? TAG_MOUSE_FULL : TAG_MOUSE);
    put<unsigned char>(writer, static_cast<unsigned char>(stroke.device));
    put(writer, mouse.button_flags);
    put(writer, mouse.move_flags);
    put(writer, mouse.x);
    put(writer, mouse.y);
    if (full) {
        put(writer, mouse.reserved);
        put(writer, mouse.extra);
    }
}

// Room for `size` more bytes at the end of the last block: a new block when
// it would pass BLOCK_SIZE, and a block's room at most doubled and never
// past BLOCK_SIZE, so that a full block holds no more than it needs.
std::vector<unsigned char> &room_for(Script &script, std::size_t size)
{
    if (script.blocks.empty() || script.blocks.back().size() + size > BLOCK_SIZE)
        script.blocks.emplace_back();
    std::vector<unsigned char> &block = script.blocks.back();
    std::size_t needed = block.size() + size;
    if (needed > block.capacity()) {
        std::size_t grown = std::max(block.capacity() * 2, needed);
        block.reserve(std::max(std::min(grown, BLOCK_SIZE), needed));
    }
    return block;
}

} // namespace

void clear_script(Script &script)
{
    script.blocks.clear();
    script.items = 0;
}

void append_item(Script &script, const ScriptItem &item)
{
    Writer writer;
    writer.size = 0;
    std::size_t path_size = 0;
    switch (item.action) {
    case ScriptAction::stroke:
        encode_stroke(writer, item.stroke);
        break;
    case ScriptAction::wait_for:
    case ScriptAction::signal:
        // The path follows in the block itself, with its zero: no string of
        // its own for each of a long script's paths.
        put<unsigned char>(writer, item.action == ScriptAction::wait_for ? TAG_WAIT_FOR : TAG_SIGNAL);
        put<int32_t>(writer, item.line);
        path_size = std::strlen(item.path) + 1;
        break;
    case ScriptAction::stop:
        put<unsigned char>(writer, TAG_STOP);
        put<int32_t>(writer, item.line);
        put<int32_t>(writer, item.result);
        break;
    }
    std::vector<unsigned char> &block = room_for(script, writer.size + path_size);
    block.insert(block.end(), writer.bytes, writer.bytes + writer.size);
    const unsigned char *path = reinterpret_cast<const unsigned char *>(item.path);
    block.insert(block.end(), path, path + path_size);
    ++script.items;
}

bool next_item(const Script &script, ScriptCursor &cursor, ScriptItem &item)
{
    while (cursor.block < script.blocks.size() && cursor.offset >= script.blocks[cursor.block].size()) {
        ++cursor.block;
        cursor.offset = 0;
    }
    if (cursor.block >= script.blocks.size())
        return false;
    const unsigned char *start = script.blocks[cursor.block].data() + cursor.offset;
    const unsigned char *at = start;
    std::memset(&item, 0, sizeof item);
    unsigned char tag = take<unsigned char>(at);
    switch (tag) {
    case TAG_KEY:
    case TAG_KEY_EXTRA: {
        item.action = ScriptAction::stroke;
        item.stroke.device = take<unsigned char>(at);
        KeyStroke &key = item.stroke.stroke.key;
        key.scan_code = take<uint16_t>(at);
        key.key_flags = take<uint16_t>(at);
        if (tag == TAG_KEY_EXTRA)
            key.extra = take<uint32_t>(at);
        break;
    }
    case TAG_MOUSE:
    case TAG_MOUSE_FULL: {
        item.action = ScriptAction::stroke;
        item.stroke.device = take<unsigned char>(at);
        MouseStroke &mouse = item.stroke.stroke.mouse;
        mouse.button_flags = take<uint16_t>(at);
        mouse.move_flags = take<uint16_t>(at);
        mouse.x = take<int32_t>(at);
        mouse.y = take<int32_t>(at);
        if (tag == TAG_MOUSE_FULL) {
            mouse.reserved = take<uint32_t>(at);
            mouse.extra = take<uint32_t>(at);
        }
        break;
    }
    case TAG_WAIT_FOR:
    case TAG_SIGNAL:
        item.action = tag == TAG_WAIT_FOR ? ScriptAction::wait_for : ScriptAction::signal;
        item.line = take<int32_t>(at);
        item.path = reinterpret_cast<const char *>(at);
        at += std::strlen(item.path) + 1;
        break;
    default:
        item.action = ScriptAction::stop;
        item.line = take<int32_t>(at);
        item.result = take<int32_t>(at);
        break;
    }
    cursor.offset += static_cast<std::size_t>(at - start);
    return true;
}

std::size_t script_bytes(const Script &script)
{
    std::size_t bytes = 0;
    for (const std::vector<unsigned char> &block : script.blocks)
        bytes += block.capacity();
    return bytes;
}
