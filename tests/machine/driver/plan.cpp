#include "plan.h"

#include "stroke_text.h"

#include <cctype>
#include <csignal>
#include <cstdint>
#include <map>

namespace {

// Identities of the stand-ins unless the plan names others: USB devices of
// a vendor id set aside for testing, the product telling the stand-ins apart.
const std::uint16_t DEFAULT_VENDOR = 0x1209;
const std::uint16_t DEFAULT_PRODUCT_BASE = 0x7000;
const long long MAX_CODE = KEY_MAX;
const long long MAX_COUNT = 1000000;

const char *kind_name(DeviceKind kind)
{
    switch (kind) {
    case DeviceKind::keyboard: return "keyboard";
    case DeviceKind::mouse: return "mouse";
    default: return "combo";
    }
}

// Joins the words of a quoted option value ("name=\"a b\"") back into one.
bool join_quoted(std::vector<std::string> &words, std::string &problem)
{
    std::vector<std::string> joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        std::size_t equals = word.find('=');
        if (equals != std::string::npos && word.size() > equals + 1 && word[equals + 1] == '"') {
            while ((word.size() < equals + 3 || word.back() != '"') && i + 1 < words.size())
                word += " " + words[++i];
            if (word.size() < equals + 3 || word.back() != '"') {
                problem = "no closing quote in '" + word + "'";
                return false;
            }
            word = word.substr(0, equals + 1) + word.substr(equals + 2, word.size() - equals - 3);
        }
        joined.push_back(word);
    }
    words = joined;
    return true;
}

// A name with \xNN for any byte (a device may call itself anything, terminal
// escapes too).
std::string unescaped(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\\x") == 0 && i + 3 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool number(const std::string &word, long long low, long long high, int &out)
{
    long long value = 0;
    if (!parse_number(word, low, high, value))
        return false;
    out = static_cast<int>(value);
    return true;
}

bool parse_setup(const std::vector<std::string> &words, PlanStep &step, std::string &problem)
{
    StandInSetup &setup = step.setup;
    setup.number = step.device;
    setup.name = std::string("stand-in ") + kind_name(setup.kind) + " " + std::to_string(setup.number);
    setup.phys = "standin-" + std::to_string(setup.number) + "/input0";
    setup.id = {BUS_USB, DEFAULT_VENDOR, static_cast<std::uint16_t>(DEFAULT_PRODUCT_BASE + setup.number), 1};
    setup.repeat = false;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string &word = words[i];
        std::size_t equals = word.find('=');
        std::string key = word.substr(0, equals), value = equals == std::string::npos ? "" : word.substr(equals + 1);
        int id = 0;
        if (word == "repeat") {
            setup.repeat = true;
        } else if (key == "name" && !value.empty() && unescaped(value).size() < UINPUT_MAX_NAME_SIZE) {
            setup.name = unescaped(value);
        } else if (key == "phys" && !value.empty()) {
            setup.phys = value;
        } else if (key == "bus" || key == "vendor" || key == "product" || key == "version") {
            if (!number(value, 0, 0xFFFF, id)) {
                problem = "bad number in '" + word + "'";
                return false;
            }
            std::uint16_t &field = key == "bus" ? setup.id.bustype
                                 : key == "vendor" ? setup.id.vendor
                                 : key == "product" ? setup.id.product : setup.id.version;
            field = static_cast<std::uint16_t>(id);
        } else {
            problem = "unknown device option '" + word + "'";
            return false;
        }
    }
    return true;
}

// A trailing {COUNT} on an input step.
bool take_count(std::vector<std::string> &words, long &count, std::string &problem)
{
    count = 1;
    const std::string &last = words.back();
    if (last.size() < 3 || last.front() != '{' || last.back() != '}')
        return true;
    long long value = 0;
    if (!parse_number(last.substr(1, last.size() - 2), 1, MAX_COUNT, value)) {
        problem = "bad repeat count '" + last + "'";
        return false;
    }
    count = static_cast<long>(value);
    words.pop_back();
    return true;
}

// start PROGRAM [as RUN] [script FILE] [unprivileged] [stallable] [-- ARGUMENT...]
bool parse_start(const std::vector<std::string> &words, PlanStep &step, std::string &problem)
{
    std::size_t n = words.size(), at = 2;
    if (n < 2 || words[1] == "--") {
        problem = "malformed 'start' step";
        return false;
    }
    step.program = step.run = words[1];
    step.unprivileged = step.stallable = false;
    for (; at < n && words[at] != "--"; at += 2) {
        if (words[at] == "unprivileged" || words[at] == "stallable") {
            (words[at] == "unprivileged" ? step.unprivileged : step.stallable) = true;
            --at;
            continue;
        }
        if (at + 1 >= n || (words[at] != "as" && words[at] != "script")) {
            problem = "malformed 'start' step";
            return false;
        }
        (words[at] == "as" ? step.run : step.script) = words[at + 1];
    }
    if (at < n)
        step.arguments.assign(words.begin() + static_cast<long>(at) + 1, words.end());
    return true;
}

bool stop_signal(const std::string &word, int &signal_number)
{
    static const std::map<std::string, int> names = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    auto found = names.find(word);
    if (found == names.end())
        return false;
    signal_number = found->second;
    return true;
}

bool parse_step(std::vector<std::string> words, PlanStep &step, std::string &problem)
{
    static const std::map<std::string, StepKind> kinds = {
        {"keyboard", StepKind::plug}, {"mouse", StepKind::plug}, {"combo", StepKind::plug},
        {"unplug", StepKind::unplug}, {"key", StepKind::key}, {"button", StepKind::button},
        {"move", StepKind::move}, {"wheel", StepKind::wheel}, {"pause", StepKind::pause},
        {"start", StepKind::start}, {"stop", StepKind::stop}, {"kill", StepKind::kill},
        {"wait", StepKind::wait}, {"devices", StepKind::devices}, {"bench", StepKind::bench},
        {"stall", StepKind::stall}, {"resume", StepKind::resume}, {"settle", StepKind::settle},
        {"pace", StepKind::pace}, {"permit", StepKind::permit}};
    auto kind = kinds.find(words[0]);
    if (kind == kinds.end()) {
        problem = "unknown step '" + words[0] + "'";
        return false;
    }
    step.kind = kind->second;
    if (!join_quoted(words, problem) || !take_count(words, step.count, problem))
        return false;
    if (step.count != 1 && step.kind != StepKind::key && step.kind != StepKind::button &&
        step.kind != StepKind::move && step.kind != StepKind::wheel) {
        problem = "only input steps take a {COUNT}";
        return false;
    }
    std::size_t n = words.size();
    bool has_device = step.kind == StepKind::plug || step.kind == StepKind::unplug ||
                      step.kind == StepKind::key || step.kind == StepKind::button ||
                      step.kind == StepKind::move || step.kind == StepKind::wheel ||
                      step.kind == StepKind::bench || step.kind == StepKind::permit;
    if (has_device && (n < 2 || !number(words[1], 1, 99, step.device))) {
        problem = "'" + words[0] + "' needs a device number from 1 to 99";
        return false;
    }
    long long big = 0;
    switch (step.kind) {
    case StepKind::plug:
        step.setup.kind = words[0] == "keyboard" ? DeviceKind::keyboard
                       : words[0] == "mouse" ? DeviceKind::mouse : DeviceKind::combo;
        return parse_setup(words, step, problem);
    case StepKind::unplug:
        if (n == 2)
            return true;
        break;
    case StepKind::key:
    case StepKind::button:
        if (n == 4 && number(words[2], 1, MAX_CODE, step.code)) {
            step.value = words[3] == "down" ? 1 : words[3] == "up" ? 0 : words[3] == "repeat" ? 2 : -1;
            if (step.value >= 0 && (step.value < 2 || step.kind == StepKind::key))
                return true;
        }
        break;
    case StepKind::move: {
        const long long low = INT32_MIN, high = INT32_MAX;
        bool moves = n >= 4 && n % 2 == 0 && number(words[2], low, high, step.dx) && number(words[3], low, high, step.dy);
        for (std::size_t i = 4; moves && i < n; ++i) {
            int value = 0;
            moves = number(words[i], low, high, value);
            step.more_moves.push_back(value);
        }
        if (moves)
            return true;
        break;
    }
    case StepKind::wheel:
        if (n == 3 && number(words[2], -100, 100, step.value))
            return true;
        break;
    case StepKind::pause:
    case StepKind::pace:
        if (n == 2 && parse_number(words[1], 0, step.kind == StepKind::pace ? 1000 : 600000, big)) {
            step.microseconds = static_cast<long>(big) * 1000;
            return true;
        }
        break;
    case StepKind::start:
        return parse_start(words, step, problem);
    case StepKind::stop:
        step.signal_number = SIGTERM;
        if (n == 2 || (n == 3 && stop_signal(words[2], step.signal_number))) {
            step.run = words[1];
            return true;
        }
        break;
    case StepKind::kill:
    case StepKind::wait:
    case StepKind::stall:
    case StepKind::resume:
        if (n == 2) {
            step.run = words[1];
            return true;
        }
        break;
    case StepKind::devices:
    case StepKind::settle:
        if (n == 1)
            return true;
        break;
    case StepKind::bench:
        if ((n == 5 || (n == 7 && words[5] == "replug" && number(words[6], 1, 99, step.replugged) &&
                        step.replugged != step.device)) &&
            parse_number(words[2], 1, MAX_COUNT, big)) {
            step.count = static_cast<long>(big);
            if (parse_number(words[3], 100, 1000000, big)) {
                step.microseconds = static_cast<long>(big);
                step.file = words[4];
                return true;
            }
        }
        break;
    case StepKind::permit:
        if (n == 2 || (n == 3 && parse_number(words[2], 0, 60000, big))) {
            step.microseconds = n == 3 ? static_cast<long>(big) * 1000 : 0;
            return true;
        }
        break;
    }
    problem = "malformed '" + words[0] + "' step";
    return false;
}

} // namespace

bool parse_plan(const std::string &text, const std::string &source, std::vector<PlanStep> &steps,
                std::string &error)
{
    steps.clear();
    std::size_t start = 0;
    for (int line = 1; start <= text.size(); ++line) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::vector<std::string> words = split_words(text.substr(start, end - start));
        start = end + 1;
        if (words.empty())
            continue;
        PlanStep step{};
        step.line = line;
        std::string problem;
        if (!parse_step(words, step, problem)) {
            error = source + ":" + std::to_string(line) + ": " + problem;
            return false;
        }
        steps.push_back(step);
    }
    return true;
}
