// Script playback: the strokes of a stroke script stand for the devices of a
// simulated machine, and a transcript records what reaches its system.

#include "core/backend.h"
#include "core/devices.h"
#include "core/file_access.h"
#include "core/pause.h"
#include "script/script.h"
#include "script/transcript.h"
#include "core/setting.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// How long "wait-for" waits for its file before playback gives up, so that a
// broken test ends instead of hanging.
const unsigned int WAIT_FOR_LIMIT_MS = 60000;

struct ReceivedStroke {
    DeviceStroke stroke;
    bool sent_on;
};

struct ScriptPlayer {
    const DeviceMasks *masks;
    Transcript transcript;
    Script script;
    ScriptCursor next_item;
    bool has_pending;       // a diverted stroke waits for receive
    DeviceStroke pending;
    bool stopped;
    int stop_result;
    std::string source;
    bool has_last;          // a stroke has been received
    ReceivedStroke last;    // the last one received
    Script withheld;        // the strokes before it that were not sent on
};

const std::size_t READ_BLOCK_BYTES = 64 * 1024;

// Reads the stream into the script as it comes, each part checked at once,
// so that a bad line on a pipe that stays open ends playback there and then.
// False with the error set on the first fault.
bool read_script(std::FILE *file, ScriptReader &reader, std::string &error)
{
    std::vector<char> block(READ_BLOCK_BYTES);
    std::string why;
    long got;
    while ((got = read_available(file, block.data(), block.size(), why)) > 0) {
        if (!read_block(reader, block.data(), static_cast<std::size_t>(got))) {
            error = reader.error;
            return false;
        }
    }
    if (got < 0) {
        error = "cannot read the stroke script " + shown_path(reader.source) + ": " + why;
        return false;
    }
    if (!finish_reading(reader)) {
        error = reader.error;
        return false;
    }
    return true;
}

// Loads the script named by STROVEN_SCRIPT, standard input when that is
// "-", and tells which file it is (when that can be known). On any failure
// the error goes to standard error and playback has nothing to play.
void load_script(ScriptPlayer &player, FileIdentity &identity, bool &identity_known)
{
    const char *path = library_setting("STROVEN_SCRIPT");
    bool from_file = path != nullptr && std::strcmp(path, "-") != 0;
    player.source = from_file ? path : "standard input";
    std::FILE *file = from_file ? std::fopen(path, "rb") : stdin;
    if (file == nullptr) {
        std::fprintf(stderr, "stroven: cannot open the stroke script %s: %s\n", shown_path(path).c_str(),
                     std::strerror(errno));
        return;
    }
    identity_known = identity_of_stream(file, identity);
    ScriptReader reader;
    std::string error;
    bool read = false;
    try {
        start_reading(reader, player.source, player.script);
        read = read_script(file, reader, error);
    } catch (const std::bad_alloc &) {
        error = player.source + ":" + std::to_string(reader.line_number) +
                ": not enough memory to hold the stroke script";
    }
    if (from_file)
        std::fclose(file);
    if (!read) {
        std::fprintf(stderr, "stroven: %s; nothing is played\n", error.c_str());
        clear_script(player.script);
    }
}

void stop_playback(ScriptPlayer &player, int result)
{
    player.stopped = true;
    player.stop_result = result;
    player.has_pending = false;
}

void wait_for_file(ScriptPlayer &player, const ScriptItem &item)
{
    if (wait_for_path(item.path, WAIT_FOR_LIMIT_MS))
        return;
    std::fprintf(stderr, "stroven: %s:%d: gave up waiting for %s\n", player.source.c_str(), item.line,
                 shown_path(item.path).c_str());
    stop_playback(player, 0);
}

void signal_file(ScriptPlayer &player, const ScriptItem &item)
{
    std::string why;
    if (!create_empty_file(item.path, why))
        std::fprintf(stderr, "stroven: %s:%d: cannot create %s: %s\n", player.source.c_str(), item.line,
                     shown_path(item.path).c_str(), why.c_str());
}

void *open_player(const DeviceMasks &masks)
{
    ScriptPlayer *player = new (std::nothrow) ScriptPlayer();
    if (player == nullptr)
        return nullptr;
    player->masks = &masks;
    player->next_item = {0, 0};
    player->has_pending = false;
    player->stopped = false;
    player->stop_result = 0;
    player->has_last = false;
    FileIdentity script_file;
    bool script_file_known = false;
    load_script(*player, script_file, script_file_known);
    player->transcript = open_transcript(script_file_known ? &script_file : nullptr);
    return player;
}

void note_filter(void *state, uint32_t selected, uint16_t mask)
{
    ScriptPlayer &player = *static_cast<ScriptPlayer *>(state);
    char text[16];
    std::snprintf(text, sizeof text, " 0x%04X", static_cast<unsigned int>(mask));
    write_transcript_line(player.transcript, "filter " + format_device_set(selected) + text);
}

// Plays the script up to the next stroke that a filter diverts. Strokes on
// the way that no filter selects reach the system directly.
DeviceId wait_for_stroke(void *state)
{
    ScriptPlayer &player = *static_cast<ScriptPlayer *>(state);
    while (!player.stopped && !player.has_pending) {
        ScriptItem item;
        if (!next_item(player.script, player.next_item, item)) {
            stop_playback(player, 0);
            break;
        }
        switch (item.action) {
        case ScriptAction::stroke: {
            const DeviceStroke &stroke = item.stroke;
            uint16_t mask = player.masks->mask[stroke.device].load();
            if (filter_selects(mask, stroke.device, stroke.stroke)) {
                player.pending = stroke;
                player.has_pending = true;
            } else {
                write_transcript_line(player.transcript,
                                      "direct " + format_stroke(stroke.device, stroke.stroke));
            }
            break;
        }
        case ScriptAction::wait_for:
            wait_for_file(player, item);
            break;
        case ScriptAction::signal:
            signal_file(player, item);
            break;
        case ScriptAction::stop:
            stop_playback(player, item.result);
            break;
        }
    }
    return player.has_pending ? player.pending.device : 0;
}

// Keeps the last stroke received for the end of the transcript when nothing
// sent it on.
void note_withheld(ScriptPlayer &player)
{
    if (!player.has_last || player.last.sent_on)
        return;
    ScriptItem item;
    std::memset(&item, 0, sizeof item);
    item.action = ScriptAction::stroke;
    item.stroke = player.last.stroke;
    append_item(player.withheld, item);
    player.last.sent_on = true;
}

int receive_stroke(void *state, DeviceId device, StrokeBuffer &stroke)
{
    ScriptPlayer &player = *static_cast<ScriptPlayer *>(state);
    if (player.stopped)
        return player.stop_result;
    // Nothing waits on a device that wait did not report.
    if (!player.has_pending || player.pending.device != device)
        return 0;
    note_withheld(player);
    stroke = player.pending.stroke;
    player.has_pending = false;
    player.has_last = true;
    player.last = {player.pending, false};
    return 1;
}

// The last stroke received counts as sent on when a send to its device,
// before the next receive, carries the very same record.
void match_sent_on(ScriptPlayer &player, DeviceId device, const unsigned char *record, std::size_t size)
{
    if (!player.has_last)
        return;
    ReceivedStroke &last = player.last;
    if (!last.sent_on && last.stroke.device == device &&
        std::memcmp(&last.stroke.stroke, record, size) == 0)
        last.sent_on = true;
}

int send_strokes(void *state, DeviceId device, const void *strokes, unsigned int count)
{
    ScriptPlayer &player = *static_cast<ScriptPlayer *>(state);
    std::size_t size = record_size(device);
    if (size == 0) {
        write_transcript_line(player.transcript,
                              "error: a send to device " + std::to_string(device) +
                                  ", which names no device");
        return 0;
    }
    const unsigned char *bytes = static_cast<const unsigned char *>(strokes);
    std::string line = "sent ";
    for (unsigned int i = 0; i < count; ++i) {
        StrokeBuffer record;
        std::memset(&record, 0, sizeof record);
        std::memcpy(&record, bytes + i * size, size);
        if (i > 0)
            line += " ; ";
        line += format_stroke(device, record);
        match_sent_on(player, device, bytes + i * size, size);
    }
    write_transcript_line(player.transcript, line);
    return static_cast<int>(count);
}

void close_player(void *state)
{
    ScriptPlayer *player = static_cast<ScriptPlayer *>(state);
    note_withheld(*player);
    ScriptCursor cursor = {0, 0};
    ScriptItem item;
    while (next_item(player->withheld, cursor, item))
        write_transcript_line(player->transcript, "withheld " + format_stroke(item.stroke.device, item.stroke.stroke));
    write_transcript_line(player->transcript, "destroyed");
    close_transcript(player->transcript);
    delete player;
}

} // namespace

const Backend SCRIPT_BACKEND = {open_player, note_filter, wait_for_stroke, receive_stroke,
                                send_strokes, close_player};
