#include "driver_options.h"

#include <cstdlib>
#include <vector>

bool parse_options(int argc, char **argv, Options &options)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word.rfind("--", 0) == 0 && i + 1 < argc) {
            std::string value = argv[++i];
            if (word == "--mark")
                options.mark = value;
            else if (word == "--programs")
                options.programs = value;
            else if (word == "--settle")
                options.settle_ms = std::atoi(value.c_str());
            else if (word == "--pace")
                options.pace_ms = std::atoi(value.c_str());
            else
                return false;
        } else {
            positional.push_back(word);
        }
    }
    if (positional.size() != 3 || options.settle_ms < 0 || options.pace_ms < 0)
        return false;
    options.plan = positional[0];
    options.record = positional[1];
    options.folder = positional[2];
    return true;
}
