#include "script.h"

#include <climits>
#include <cstring>

namespace {

bool parse_item(const std::vector<std::string> &words, ScriptItem &item, std::string &error)
{
    const std::string &verb = words[0];
    if (verb == "key" || verb == "mouse") {
        item.action = ScriptAction::stroke;
        return parse_stroke(words, item.stroke, error);
    }
    if (verb == "wait-for" || verb == "signal") {
        if (words.size() != 2) {
            error = "'" + verb + "' takes one path (without spaces)";
            return false;
        }
        item.action = verb == "wait-for" ? ScriptAction::wait_for : ScriptAction::signal;
        item.path = words[1];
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
    error = "unknown word '" + verb + "': a line is key, mouse, wait-for, signal or stop";
    return false;
}

} // namespace

std::vector<std::string> split_words(const std::string &line)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == '#')
            break;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

bool parse_script(const std::string &text, const std::string &source,
                  std::vector<ScriptItem> &items, std::string &error)
{
    items.clear();
    if (text.find('\0') != std::string::npos) {
        error = source + ": not a text file (it holds a zero byte)";
        return false;
    }
    int line_number = 0;
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++line_number;
        std::vector<std::string> words = split_words(text.substr(start, end - start));
        start = end + 1;
        if (words.empty())
            continue;
        ScriptItem item;
        item.line = line_number;
        item.result = 0;
        std::memset(&item.stroke, 0, sizeof item.stroke);
        std::string problem;
        if (!parse_item(words, item, problem)) {
            error = source + ":" + std::to_string(line_number) + ": " + problem;
            return false;
        }
        items.push_back(item);
    }
    return true;
}
