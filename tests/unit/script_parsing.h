#ifndef STROVEN_TESTS_UNIT_SCRIPT_PARSING_H
#define STROVEN_TESTS_UNIT_SCRIPT_PARSING_H

// Parsing a script's text in a test: its items, or the error it gives.

#include "script/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline std::vector<ScriptItem> items_of(const Script &script)
{
    std::vector<ScriptItem> items;
    ScriptCursor cursor = {0, 0};
    ScriptItem item;
    while (next_item(script, cursor, item))
        items.push_back(item);
    return items;
}

// The items of a script that must parse; their paths stay with `kept`.
inline std::vector<ScriptItem> parse_ok(const std::string &text)
{
    static Script kept;
    std::string error;
    EXPECT_TRUE(parse_script(text, "t.txt", kept, error)) << error;
    return items_of(kept);
}

inline std::string parse_error(const std::string &text)
{
    Script script;
    std::string error;
    EXPECT_FALSE(parse_script(text, "t.txt", script, error));
    return error;
}

#endif
