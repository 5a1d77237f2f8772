#ifndef INPUT_DRIVER_DRIVER_OPTIONS_H
#define INPUT_DRIVER_DRIVER_OPTIONS_H

// input_driver's command line: [--mark REGEX] [--programs DIR:DIR...]
// [--settle MS] [--pace MS] PLAN RECORD FOLDER (input_driver.cpp tells
// each).

#include <string>

struct Options {
    std::string mark = "stroven-(\\d+)/";
    std::string programs;
    int settle_ms = 1000;
    int pace_ms = 20;
    std::string plan, record, folder;
};

// False when the words are not such a command line.
bool parse_options(int argc, char **argv, Options &options);

#endif
