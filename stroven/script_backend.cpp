// Script playback: the strokes of a stroke script stand for the devices of a
// simulated machine, and a transcript records what reaches its system.

#include "backend.h"
#include "devices.h"
#include "pause.h"
#include "script.h"
#include "transcript.h"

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
const unsigned int WAIT_FOR_POLL_MS = 10;

struct ReceivedStroke {
    DeviceStroke stroke;
    bool sent_on;
};

struct ScriptPlayer {
    const DeviceMasks *masks;
    Transcript transcript;
    std::vector<ScriptItem> items;
    std::size_t next_item;
    bool has_pending;       // a diverted stroke waits for receive
    DeviceStroke pending;
    bool stopped;
    int stop_result;
    std::string source;
    std::vector<ReceivedStroke> received;
};

bool read_all(std::FILE *file, std::string &text)
{
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        text.append(block, got);
    return !std::ferror(file);
}

// Loads the script named by STROVEN_SCRIPT, standard input when that is
// "-". On any failure the error goes to standard error and playback has
// nothing to play.
void load_script(ScriptPlayer &player)
{
    const char *path = std::getenv("STROVEN_SCRIPT");
    bool from_file = path != nullptr && std::strcmp(path, "-") != 0;
    player.source = from_file ? path : "standard input";
    std::string text;
    std::FILE *file = from_file ? std::fopen(path, "rb") : stdin;
    if (file == nullptr) {
        std::fprintf(stderr, "stroven: cannot open the stroke script '%s': %s\n", path,
                     std::strerror(errno));
        return;
    }
    bool read = read_all(file, text);
    if (from_file)
        std::fclose(file);
    if (!read) {
        std::fprintf(stderr, "stroven: cannot read the stroke script %s\n", player.source.c_str());
        return;
    }
    std::string error;
    if (!parse_script(text, player.source, player.items, error)) {
        std::fprintf(stderr, "stroven: %s\n", error.c_str());
        player.items.clear();
    }
}

bool file_exists(const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::fclose(file);
    return true;
}

void stop_playback(ScriptPlayer &player, int result)
{
    player.stopped = true;
    player.stop_result = result;
    player.has_pending = false;
}

void wait_for_file(ScriptPlayer &player, const ScriptItem &item)
{
    for (unsigned int waited = 0; !file_exists(item.path); waited += WAIT_FOR_POLL_MS) {
        if (waited >= WAIT_FOR_LIMIT_MS) {
            std::fprintf(stderr, "stroven: %s:%d: gave up waiting for '%s'\n",
                         player.source.c_str(), item.line, item.path.c_str());
            stop_playback(player, 0);
            return;
        }
        pause_milliseconds(WAIT_FOR_POLL_MS);
    }
}

void signal_file(ScriptPlayer &player, const ScriptItem &item)
{
    std::FILE *file = std::fopen(item.path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "stroven: %s:%d: cannot create '%s': %s\n", player.source.c_str(),
                     item.line, item.path.c_str(), std::strerror(errno));
        return;
    }
    std::fclose(file);
}

void *open_player(const DeviceMasks &masks)
{
    ScriptPlayer *player = new (std::nothrow) ScriptPlayer();
    if (player == nullptr)
        return nullptr;
    player->masks = &masks;
    player->next_item = 0;
    player->has_pending = false;
    player->stopped = false;
    player->stop_result = 0;
    load_script(*player);
    player->transcript = open_transcript();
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
        if (player.next_item >= player.items.size()) {
            stop_playback(player, 0);
            break;
        }
        const ScriptItem &item = player.items[player.next_item++];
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

int receive_stroke(void *state, DeviceId device, StrokeBuffer &stroke)
{
    ScriptPlayer &player = *static_cast<ScriptPlayer *>(state);
    if (player.stopped)
        return player.stop_result;
    // Nothing waits on a device that wait did not report.
    if (!player.has_pending || player.pending.device != device)
        return 0;
    stroke = player.pending.stroke;
    player.has_pending = false;
    player.received.push_back({player.pending, false});
    return 1;
}

// The last stroke received counts as sent on when a send to its device,
// before the next receive, carries the very same record.
void match_sent_on(ScriptPlayer &player, DeviceId device, const unsigned char *record, std::size_t size)
{
    if (player.received.empty())
        return;
    ReceivedStroke &last = player.received.back();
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
    for (const ReceivedStroke &received : player->received) {
        if (!received.sent_on)
            write_transcript_line(player->transcript,
                                  "withheld " + format_stroke(received.stroke.device, received.stroke.stroke));
    }
    write_transcript_line(player->transcript, "destroyed");
    close_transcript(player->transcript);
    delete player;
}

} // namespace

const Backend SCRIPT_BACKEND = {open_player, note_filter, wait_for_stroke, receive_stroke,
                                send_strokes, close_player};
