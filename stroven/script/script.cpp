#include "script/script.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

const char UTF8_BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";

bool parse_item(const std::vector<std::string> &words, ScriptItem &item, std::string &error)
{
    const std::string &verb = words[0];
    if (verb == "key" || verb == "mouse") {
        item.action = ScriptAction::stroke;
        item.line = 0;
        return parse_stroke(words, item.stroke, error);
    }
    if (verb == "wait-for" || verb == "signal") {
        if (words.size() != 2) {
            error = "'" + verb + "' takes one path (without spaces)";
            return false;
        }
        item.action = verb == "wait-for" ? ScriptAction::wait_for : ScriptAction::signal;
        item.path = words[1].c_str();
        return true;
    }
    if (verb == "stop") {
        long long result = 0;
        if (words.size() > 2 || (words.size() == 2 && !parse_number(words[1], INT_MIN, 0, result))) {
            error = "'stop' takes at most one result, a whole number of 0 or less";
            return false;
        }
        item.action = ScriptAction::stop;
        item.result = static_cast<int>(result);
        return true;
    }
    error = "unknown word " + shown_word(verb) + ": a line is key, mouse, wait-for, signal or stop";
    return false;
}

std::string size_text(std::size_t bytes)
{
    const std::size_t megabyte = std::size_t(1) << 20;
    if (bytes % megabyte == 0)
        return std::to_string(bytes / megabyte) + " MB";
    return std::to_string(bytes) + " bytes";
}

bool fail(ScriptReader &reader, const std::string &problem, bool with_line = true)
{
    reader.failed = true;
    reader.error = reader.source + (with_line ? ":" + std::to_string(reader.line_number) : "") + ": " + problem;
    return false;
}

bool fail_long_line(ScriptReader &reader)
{
    ++reader.line_number;
    return fail(reader, "a line longer than " + std::to_string(SCRIPT_LINE_LIMIT) +
                            " bytes, the most a line of a stroke script may hold");
}

// The bound counts a line's text, not its end: the CR of a CRLF end is no
// part of the line, so one byte more is held while the last may be that CR.
bool past_line_limit(std::size_t held, char last)
{
    return held > SCRIPT_LINE_LIMIT + (last == '\r' ? 1 : 0);
}

// One whole line, without its line end.
bool take_line(ScriptReader &reader)
{
    ++reader.line_number;
    if (reader.line_number == 1 && reader.line.compare(0, 3, UTF8_BYTE_ORDER_MARK) == 0)
        reader.line.erase(0, 3);
    std::vector<std::string> words = split_words(reader.line);
    reader.line.clear();
    if (words.empty())
        return true;
    ScriptItem item;
    std::memset(&item, 0, sizeof item);
    item.line = reader.line_number;
    std::string problem;
    if (!parse_item(words, item, problem))
        return fail(reader, problem);
    append_item(*reader.script, item);
    return true;
}

} // namespace

void start_reading(ScriptReader &reader, const std::string &source, Script &script, std::size_t limit)
{
    reader.source = source;
    reader.limit = limit;
    reader.bytes_read = 0;
    reader.line_number = 0;
    reader.line.clear();
    reader.failed = false;
    reader.error.clear();
    reader.script = &script;
    clear_script(script);
}

bool read_block(ScriptReader &reader, const char *bytes, std::size_t size)
{
    if (reader.failed)
        return false;
    if (size > reader.limit - reader.bytes_read)
        return fail(reader, "larger than " + size_text(reader.limit) + ", the most a stroke script may hold", false);
    reader.bytes_read += size;
    const char *end = bytes + size;
    while (bytes < end) {
        const char *line_end = static_cast<const char *>(std::memchr(bytes, '\n', end - bytes));
        const char *stop = line_end != nullptr ? line_end : end;
        if (std::memchr(bytes, '\0', stop - bytes) != nullptr) {
            ++reader.line_number;
            return fail(reader, "not a text file (it holds a zero byte)");
        }
        char last = stop > bytes ? stop[-1] : (reader.line.empty() ? '\0' : reader.line.back());
        if (past_line_limit(reader.line.size() + static_cast<std::size_t>(stop - bytes), last))
            return fail_long_line(reader);
        reader.line.append(bytes, stop);
        if (line_end == nullptr)
            break;
        if (!take_line(reader))
            return false;
        bytes = line_end + 1;
    }
    return true;
}

bool finish_reading(ScriptReader &reader)
{
    if (reader.failed)
        return false;
    // A CR that ends the script is no line end: the line is its text.
    if (reader.line.size() > SCRIPT_LINE_LIMIT)
        return fail_long_line(reader);
    return reader.line.empty() || take_line(reader);
}

bool parse_script(const std::string &text, const std::string &source, Script &script, std::string &error)
{
    ScriptReader reader;
    start_reading(reader, source, script);
    bool read = read_block(reader, text.data(), text.size()) && finish_reading(reader);
    error = reader.error;
    return read;
}
