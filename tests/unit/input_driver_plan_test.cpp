// The test machine driver's plan: what each step carries, and a clear error
// naming the line for what it cannot carry out.
#include "plan.h"

#include <gtest/gtest.h>

#include <csignal>

#include <string>
#include <vector>

namespace {

std::vector<PlanStep> parsed(const std::string &text)
{
    std::vector<PlanStep> steps;
    std::string error;
    EXPECT_TRUE(parse_plan(text, "plan.txt", steps, error)) << error;
    return steps;
}

} // namespace

TEST(InputDriverPlan, StandInsTakeDefaultsOrTheGivenIdentity)
{
    std::vector<PlanStep> steps = parsed("keyboard 1\n"
                                         "mouse 12 name=\"Wireless  Mouse\" vendor=0x46d product=7 repeat\n");
    ASSERT_EQ(steps.size(), 2u);
    const StandInSetup &keyboard = steps[0].setup;
    EXPECT_EQ(keyboard.kind, DeviceKind::keyboard);
    EXPECT_EQ(keyboard.name, "stand-in keyboard 1");
    EXPECT_EQ(keyboard.phys, "standin-1/input0");
    EXPECT_EQ(keyboard.id.bustype, BUS_USB);
    EXPECT_FALSE(keyboard.repeat);
    const StandInSetup &mouse = steps[1].setup;
    EXPECT_EQ(mouse.kind, DeviceKind::mouse);
    EXPECT_EQ(mouse.number, 12);
    EXPECT_EQ(mouse.name, "Wireless Mouse") << "words of a quoted value join with one space";
    EXPECT_EQ(mouse.id.vendor, 0x46d);
    EXPECT_EQ(mouse.id.product, 7);
    EXPECT_TRUE(mouse.repeat);
    EXPECT_NE(keyboard.id.product, parsed("keyboard 2\n")[0].setup.id.product)
        << "stand-ins tell apart by their ids";
}

TEST(InputDriverPlan, InputStepsRunsAndCounts)
{
    std::vector<PlanStep> steps = parsed("# a comment\n"
                                         "key 1 58 repeat\n"
                                         "move 11 -3 4 {5}\n"
                                         "button 11 0x110 up\n"
                                         "pause 250\n"
                                         "start lockswap as first   # the first copy\n"
                                         "kill first\n"
                                         "bench 1 100 1000 out.txt\n"
                                         "bench 1 100 1000 out.txt replug 2\n"
                                         "permit 2\n"
                                         "permit 2 300\n");
    ASSERT_EQ(steps.size(), 10u);
    EXPECT_EQ(steps[0].line, 2);
    EXPECT_EQ(steps[0].code, 58);
    EXPECT_EQ(steps[0].value, 2);
    EXPECT_EQ(steps[1].dx, -3);
    EXPECT_EQ(steps[1].dy, 4);
    EXPECT_EQ(steps[1].count, 5);
    EXPECT_EQ(steps[2].code, 0x110);
    EXPECT_EQ(steps[2].value, 0);
    EXPECT_EQ(steps[3].microseconds, 250000);
    EXPECT_EQ(steps[4].program, "lockswap");
    EXPECT_EQ(steps[4].run, "first");
    EXPECT_EQ(steps[5].kind, StepKind::kill);
    EXPECT_EQ(steps[6].count, 100);
    EXPECT_EQ(steps[6].microseconds, 1000);
    EXPECT_EQ(steps[6].file, "out.txt");
    EXPECT_EQ(steps[6].replugged, 0);
    EXPECT_EQ(steps[7].replugged, 2);
    EXPECT_EQ(steps[8].kind, StepKind::permit);
    EXPECT_EQ(steps[8].device, 2);
    EXPECT_EQ(steps[8].microseconds, 0);
    EXPECT_EQ(steps[9].microseconds, 300000);
}

TEST(InputDriverPlan, StartsTakeArgumentsAndAScriptStopsASignal)
{
    std::vector<PlanStep> steps = parsed("start strokemon as replay script rec.txt\n"
                                         "start strokemon -- --record as\n"
                                         "stop replay\n"
                                         "stop strokemon SIGINT\n"
                                         "stop strokemon SIGHUP\n"
                                         "start lockswap stallable unprivileged\n"
                                         "stall lockswap\n"
                                         "resume lockswap\n"
                                         "settle\n"
                                         "pace 1\n");
    ASSERT_EQ(steps.size(), 10u);
    EXPECT_EQ(steps[0].run, "replay");
    EXPECT_EQ(steps[0].script, "rec.txt");
    EXPECT_TRUE(steps[0].arguments.empty());
    EXPECT_EQ(steps[1].run, "strokemon");
    EXPECT_TRUE(steps[1].script.empty()) << "live capture";
    EXPECT_EQ(steps[1].arguments, (std::vector<std::string>{"--record", "as"})) << "all after -- is the program's";
    EXPECT_EQ(steps[2].signal_number, SIGTERM);
    EXPECT_EQ(steps[3].signal_number, SIGINT);
    EXPECT_EQ(steps[4].signal_number, SIGHUP);
    EXPECT_FALSE(steps[0].stallable || steps[0].unprivileged);
    EXPECT_TRUE(steps[5].stallable && steps[5].unprivileged) << "options in any order";
    EXPECT_EQ(steps[6].kind, StepKind::stall);
    EXPECT_EQ(steps[6].run, "lockswap");
    EXPECT_EQ(steps[7].kind, StepKind::resume);
    EXPECT_EQ(steps[8].kind, StepKind::settle);
    EXPECT_EQ(steps[9].kind, StepKind::pace);
    EXPECT_EQ(steps[9].microseconds, 1000);
}

TEST(InputDriverPlan, BadLinesAreNamedWithTheProblem)
{
    const struct {
        const char *line;
        const char *problem;
    } cases[] = {
        {"press 1 30 down", "unknown step 'press'"},
        {"key 0 30 down", "needs a device number from 1 to 99"},
        {"key 1 30 held", "malformed 'key' step"},
        {"button 11 272 repeat", "malformed 'button' step"},
        {"key 1 30 down {0}", "bad repeat count"},
        {"pause 10 {2}", "only input steps take a {COUNT}"},
        {"keyboard 1 name=\"open", "no closing quote"},
        {"keyboard 1 colour=red", "unknown device option 'colour=red'"},
        {"keyboard 1 vendor=0x10000", "bad number in 'vendor=0x10000'"},
        {"start", "malformed 'start' step"},
        {"start strokemon as", "malformed 'start' step"},
        {"start strokemon --record x", "malformed 'start' step"},
        {"stop strokemon SIGKILL", "malformed 'stop' step"},
        {"bench 1 10 50 out.txt", "malformed 'bench' step"},
        {"stall", "malformed 'stall' step"},
        {"settle 100", "malformed 'settle' step"},
        {"pace 1001", "malformed 'pace' step"},
        {"bench 1 10 1000 out.txt replug 1", "malformed 'bench' step"},
        {"bench 1 10 1000 out.txt unplug 2", "malformed 'bench' step"},
        {"permit 2 soon", "malformed 'permit' step"},
    };
    for (const auto &bad : cases) {
        std::vector<PlanStep> steps;
        std::string error;
        EXPECT_FALSE(parse_plan(std::string("keyboard 1\n") + bad.line + "\n", "plan.txt", steps, error))
            << bad.line;
        EXPECT_EQ(error.rfind("plan.txt:2: ", 0), 0u) << error;
        EXPECT_NE(error.find(bad.problem), std::string::npos) << bad.line << " gave: " << error;
    }
}
