#include "options.h"

#include <cstring>

const char USAGE[] =
    "usage: strokemon [--record FILE]\n"
    "\n"
    "Shows every stroke of every keyboard and every mouse as a line of a\n"
    "stroke script (\"key 1 0x1E down\", \"mouse 11 rel 3 -1\") and passes each\n"
    "one on unchanged. Every key typed is shown, passwords too.\n"
    "\n"
    "  --record FILE  write the lines to FILE instead (\"-\": standard output),\n"
    "                 each after a comment with the milliseconds since the\n"
    "                 start; STROVEN_SCRIPT=FILE plays the recording back\n"
    "  --help         show this text\n"
    "\n"
    "Press Ctrl+C in its console to stop it; no other key does.\n";

const char USAGE_HINT[] = "usage: strokemon [--record FILE]; strokemon --help tells more\n";

namespace {

const char RECORD_OPTION[] = "--record";

MonitorOptions usage_error(const std::string &error)
{
    return {MonitorAction::usage_error, "", error};
}

} // namespace

MonitorOptions parse_options(int argc, const char *const *argv)
{
    MonitorOptions options = {MonitorAction::show, "", ""};
    const std::size_t record_length = std::strlen(RECORD_OPTION);
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)
            return {MonitorAction::help, "", ""};
        bool record = std::strcmp(argument, RECORD_OPTION) == 0;
        bool record_joined = std::strncmp(argument, "--record=", record_length + 1) == 0;
        if (record || record_joined) {
            if (options.action == MonitorAction::record)
                return usage_error("--record given twice");
            const char *path = record_joined ? argument + record_length + 1
                                             : (i + 1 < argc ? argv[++i] : "");
            if (*path == '\0')
                return usage_error("--record needs a FILE to write to");
            options.action = MonitorAction::record;
            options.record_path = path;
        } else if (argument[0] == '-' && argument[1] != '\0') {
            return usage_error(std::string("unknown option '") + argument + "'");
        } else {
            return usage_error(std::string("unexpected argument '") + argument + "'");
        }
    }
    return options;
}

bool records_to_file(const MonitorOptions &options)
{
    return options.action == MonitorAction::record && options.record_path != "-";
}
