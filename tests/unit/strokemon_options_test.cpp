#include "options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

MonitorOptions parse(std::vector<const char *> arguments)
{
    arguments.insert(arguments.begin(), "strokemon");
    return parse_options(static_cast<int>(arguments.size()), arguments.data());
}

struct OptionsCase {
    const char *name;
    std::vector<const char *> arguments;
    MonitorAction action;
    const char *record_path;
    const char *error;
};

class CommandLine : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(CommandLine, GivesTheActionThePathOrTheError)
{
    const OptionsCase &expected = GetParam();
    MonitorOptions options = parse(expected.arguments);
    EXPECT_EQ(options.action, expected.action);
    EXPECT_EQ(options.record_path, expected.record_path);
    EXPECT_EQ(options.error, expected.error);
}

INSTANTIATE_TEST_SUITE_P(
    Strokemon, CommandLine,
    ::testing::Values(
        OptionsCase{"NoArguments", {}, MonitorAction::show, "", ""},
        OptionsCase{"RecordFile", {"--record", "keys.txt"}, MonitorAction::record, "keys.txt", ""},
        OptionsCase{"RecordJoined", {"--record=keys.txt"}, MonitorAction::record, "keys.txt", ""},
        OptionsCase{"RecordToStandardOutput", {"--record", "-"}, MonitorAction::record, "-", ""},
        // A name that looks like an option is still the FILE after --record.
        OptionsCase{"RecordFileLikeAnOption", {"--record", "--help"}, MonitorAction::record, "--help", ""},
        OptionsCase{"Help", {"--help"}, MonitorAction::help, "", ""},
        OptionsCase{"ShortHelp", {"-h"}, MonitorAction::help, "", ""},
        OptionsCase{"HelpWins", {"--record", "a.txt", "--help"}, MonitorAction::help, "", ""},
        OptionsCase{"RecordWithoutFile", {"--record"}, MonitorAction::usage_error, "", "--record needs a FILE to write to"},
        OptionsCase{"RecordJoinedEmpty", {"--record="}, MonitorAction::usage_error, "", "--record needs a FILE to write to"},
        OptionsCase{"RecordEmptyFile", {"--record", ""}, MonitorAction::usage_error, "", "--record needs a FILE to write to"},
        OptionsCase{"RecordTwice", {"--record", "a.txt", "--record", "b.txt"}, MonitorAction::usage_error, "",
                    "--record given twice"},
        OptionsCase{"UnknownLongOption", {"--recordings"}, MonitorAction::usage_error, "", "unknown option '--recordings'"},
        OptionsCase{"UnknownShortOption", {"-x"}, MonitorAction::usage_error, "", "unknown option '-x'"},
        OptionsCase{"StrayArgument", {"keys.txt"}, MonitorAction::usage_error, "", "unexpected argument 'keys.txt'"},
        OptionsCase{"StrayDash", {"-"}, MonitorAction::usage_error, "", "unexpected argument '-'"}),
    [](const ::testing::TestParamInfo<OptionsCase> &info) { return std::string(info.param.name); });

TEST(CommandLine, OnlyANamedFileTakesTheLinesFromStandardOutput)
{
    EXPECT_TRUE(records_to_file(parse({"--record", "keys.txt"})));
    EXPECT_FALSE(records_to_file(parse({"--record", "-"})));
    EXPECT_FALSE(records_to_file(parse({})));
}

} // namespace
