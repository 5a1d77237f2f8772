#include "remap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Received strokes carry device information; what the machine passes on
// must keep it, what it makes up must carry 0.
const uint32_t DEVICE_EXTRA = 0x00C0FFEE;

KeyStroke received(uint16_t scan_code, uint16_t key_flags)
{
    return KeyStroke{scan_code, key_flags, DEVICE_EXTRA};
}

const KeyStroke CAPS_DOWN = received(0x3A, 0x0000);
const KeyStroke CAPS_UP = received(0x3A, KEY_RELEASED);
const KeyStroke ESC_DOWN = received(0x01, 0x0000);
const KeyStroke ESC_UP = received(0x01, KEY_RELEASED);
const KeyStroke C_DOWN = received(0x2E, 0x0000);
const KeyStroke C_UP = received(0x2E, KEY_RELEASED);
const KeyStroke V_DOWN = received(0x2F, 0x0000);
const KeyStroke V_UP = received(0x2F, KEY_RELEASED);
const KeyStroke LEFT_CTRL_DOWN = received(0x1D, 0x0000);
const KeyStroke LEFT_CTRL_UP = received(0x1D, KEY_RELEASED);
const KeyStroke RIGHT_CTRL_DOWN = received(0x1D, KEY_EXTENDED);
const KeyStroke RIGHT_CTRL_UP = received(0x1D, KEY_EXTENDED | KEY_RELEASED);
const KeyStroke RIGHT_ARROW_DOWN = received(0x4D, KEY_EXTENDED);
const KeyStroke RIGHT_ARROW_UP = received(0x4D, KEY_EXTENDED | KEY_RELEASED);
// Esc and Caps Lock with a flag bit beyond the two named ones are ordinary
// keys to the machine.
const KeyStroke ODD_ESC_DOWN = received(0x01, 0x0004);
const KeyStroke ODD_ESC_UP = received(0x01, 0x0005);
const KeyStroke ODD_CAPS_DOWN = received(0x3A, KEY_EXTENDED);

// The strokes the machine makes up itself: no device information.
const KeyStroke MADE_ESC_DOWN = {0x01, 0x0000, 0};
const KeyStroke MADE_ESC_UP = {0x01, 0x0001, 0};
const KeyStroke MADE_CTRL_DOWN = {0x1D, 0x0000, 0};
const KeyStroke MADE_CTRL_UP = {0x1D, 0x0001, 0};
const KeyStroke MADE_CAPS_DOWN = {0x3A, 0x0000, 0};
const KeyStroke MADE_CAPS_UP = {0x3A, 0x0001, 0};

typedef std::vector<KeyStroke> Strokes;

// All eight bytes, so that extra tells a passed stroke from a made-up one.
std::string describe(const Strokes &strokes)
{
    std::string text;
    for (const KeyStroke &stroke : strokes) {
        char one[48];
        std::snprintf(one, sizeof one, "%s{0x%02X 0x%04X extra=0x%X}", text.empty() ? "" : " + ",
                      stroke.scan_code, stroke.key_flags, static_cast<unsigned int>(stroke.extra));
        text += one;
    }
    return text.empty() ? "-" : text;
}

Strokes as_strokes(const KeyStrokeList &list)
{
    EXPECT_LE(list.count, static_cast<unsigned int>(KEYSTROKE_LIST_CAPACITY));
    return Strokes(list.strokes, list.strokes + list.count);
}

enum class State { idle, held, chorded };

void enter(State state)
{
    caps_held = state != State::idle;
    ctrl_sent = state == State::chorded;
}

State current_state()
{
    EXPECT_TRUE(caps_held || !ctrl_sent) << "Ctrl sent without Caps Lock held";
    return !caps_held ? State::idle : ctrl_sent ? State::chorded : State::held;
}

class RemapTest : public ::testing::Test {
protected:
    void SetUp() override { enter(State::idle); }
};

struct Example {
    const char *name;
    Strokes arriving;
    std::vector<Strokes> returned; // one list per arriving stroke
};

const Strokes NONE;

const Example EXAMPLES[] = {
    {"tap", {CAPS_DOWN, CAPS_UP}, {NONE, {MADE_ESC_DOWN, MADE_ESC_UP}}},
    {"tap with repeats",
     {CAPS_DOWN, CAPS_DOWN, CAPS_DOWN, CAPS_DOWN, CAPS_UP},
     {NONE, NONE, NONE, NONE, {MADE_ESC_DOWN, MADE_ESC_UP}}},
    {"hold with C",
     {CAPS_DOWN, C_DOWN, C_UP, CAPS_UP},
     {NONE, {MADE_CTRL_DOWN, C_DOWN}, {C_UP}, {MADE_CTRL_UP}}},
    {"hold with C then V",
     {CAPS_DOWN, C_DOWN, C_UP, V_DOWN, V_UP, CAPS_UP},
     {NONE, {MADE_CTRL_DOWN, C_DOWN}, {C_UP}, {V_DOWN}, {V_UP}, {MADE_CTRL_UP}}},
    {"Caps Lock released before C",
     {CAPS_DOWN, C_DOWN, CAPS_UP, C_UP},
     {NONE, {MADE_CTRL_DOWN, C_DOWN}, {MADE_CTRL_UP}, {C_UP}}},
    {"a release during the hold keeps it a tap",
     {C_DOWN, CAPS_DOWN, C_UP, CAPS_UP},
     {{C_DOWN}, NONE, {C_UP}, {MADE_ESC_DOWN, MADE_ESC_UP}}},
    {"Esc gives Caps Lock", {ESC_DOWN, ESC_UP}, {{MADE_CAPS_DOWN}, {MADE_CAPS_UP}}},
    {"Esc during the hold",
     {CAPS_DOWN, ESC_DOWN, ESC_UP, CAPS_UP},
     {NONE, {MADE_CTRL_DOWN, MADE_CAPS_DOWN}, {MADE_CAPS_UP}, {MADE_CTRL_UP}}},
    {"Ctrl during the hold is withheld",
     {CAPS_DOWN, LEFT_CTRL_DOWN, LEFT_CTRL_UP, CAPS_UP},
     {NONE, NONE, NONE, {MADE_ESC_DOWN, MADE_ESC_UP}}},
    {"extended key during the hold",
     {CAPS_DOWN, RIGHT_ARROW_DOWN, RIGHT_ARROW_UP, CAPS_UP},
     {NONE, {MADE_CTRL_DOWN, RIGHT_ARROW_DOWN}, {RIGHT_ARROW_UP}, {MADE_CTRL_UP}}},
    {"Caps Lock release with no press seen", {CAPS_UP}, {{CAPS_UP}}},
    {"a Ctrl release whose press went before the hold is lost",
     {LEFT_CTRL_DOWN, CAPS_DOWN, LEFT_CTRL_UP, CAPS_UP},
     {{LEFT_CTRL_DOWN}, NONE, NONE, {MADE_ESC_DOWN, MADE_ESC_UP}}},
    {"two holds in a row",
     {CAPS_DOWN, C_DOWN, C_UP, CAPS_UP, CAPS_DOWN, V_DOWN, V_UP, CAPS_UP},
     {NONE, {MADE_CTRL_DOWN, C_DOWN}, {C_UP}, {MADE_CTRL_UP},
      NONE, {MADE_CTRL_DOWN, V_DOWN}, {V_UP}, {MADE_CTRL_UP}}},
};

TEST_F(RemapTest, ExamplesReturnTheStrokesForEachArrival)
{
    for (const Example &example : EXAMPLES) {
        SCOPED_TRACE(example.name);
        enter(State::idle);
        ASSERT_EQ(example.arriving.size(), example.returned.size());
        for (std::size_t i = 0; i < example.arriving.size(); ++i) {
            Strokes returned = as_strokes(remap_keystroke(example.arriving[i]));
            EXPECT_EQ(describe(returned), describe(example.returned[i])) << "stroke " << i;
        }
    }
}

struct Transition {
    State from;
    KeyStroke incoming;
    Strokes returned;
    State to;
};

const Transition TRANSITIONS[] = {
    {State::idle, CAPS_DOWN, NONE, State::held},
    {State::idle, ESC_DOWN, {MADE_CAPS_DOWN}, State::idle},
    {State::idle, ESC_UP, {MADE_CAPS_UP}, State::idle},
    {State::idle, CAPS_UP, {CAPS_UP}, State::idle},
    {State::idle, C_DOWN, {C_DOWN}, State::idle},
    {State::idle, LEFT_CTRL_DOWN, {LEFT_CTRL_DOWN}, State::idle},
    {State::idle, RIGHT_CTRL_UP, {RIGHT_CTRL_UP}, State::idle},
    {State::idle, ODD_ESC_DOWN, {ODD_ESC_DOWN}, State::idle},
    {State::idle, ODD_CAPS_DOWN, {ODD_CAPS_DOWN}, State::idle},

    {State::held, CAPS_DOWN, NONE, State::held},
    {State::held, LEFT_CTRL_DOWN, NONE, State::held},
    {State::held, LEFT_CTRL_UP, NONE, State::held},
    {State::held, RIGHT_CTRL_DOWN, NONE, State::held},
    {State::held, RIGHT_CTRL_UP, NONE, State::held},
    {State::held, received(0x1D, 0x0004), NONE, State::held},
    {State::held, CAPS_UP, {MADE_ESC_DOWN, MADE_ESC_UP}, State::idle},
    {State::held, ESC_DOWN, {MADE_CTRL_DOWN, MADE_CAPS_DOWN}, State::chorded},
    {State::held, ESC_UP, {MADE_CAPS_UP}, State::held},
    {State::held, C_DOWN, {MADE_CTRL_DOWN, C_DOWN}, State::chorded},
    {State::held, RIGHT_ARROW_DOWN, {MADE_CTRL_DOWN, RIGHT_ARROW_DOWN}, State::chorded},
    {State::held, ODD_CAPS_DOWN, {MADE_CTRL_DOWN, ODD_CAPS_DOWN}, State::chorded},
    {State::held, ODD_ESC_DOWN, {MADE_CTRL_DOWN, ODD_ESC_DOWN}, State::chorded},
    {State::held, C_UP, {C_UP}, State::held},
    {State::held, ODD_ESC_UP, {ODD_ESC_UP}, State::held},

    {State::chorded, CAPS_DOWN, NONE, State::chorded},
    {State::chorded, LEFT_CTRL_DOWN, NONE, State::chorded},
    {State::chorded, RIGHT_CTRL_UP, NONE, State::chorded},
    {State::chorded, CAPS_UP, {MADE_CTRL_UP}, State::idle},
    {State::chorded, ESC_DOWN, {MADE_CAPS_DOWN}, State::chorded},
    {State::chorded, ESC_UP, {MADE_CAPS_UP}, State::chorded},
    {State::chorded, V_DOWN, {V_DOWN}, State::chorded},
    {State::chorded, C_UP, {C_UP}, State::chorded},
    {State::chorded, ODD_ESC_DOWN, {ODD_ESC_DOWN}, State::chorded},
};

const char *state_name(State state)
{
    return state == State::idle ? "Idle" : state == State::held ? "Held" : "Chorded";
}

TEST_F(RemapTest, EveryTransitionReturnsItsStrokesAndMovesToItsState)
{
    for (const Transition &transition : TRANSITIONS) {
        SCOPED_TRACE(std::string(state_name(transition.from)) + " on " +
                     describe({transition.incoming}));
        enter(transition.from);
        Strokes returned = as_strokes(remap_keystroke(transition.incoming));
        EXPECT_EQ(describe(returned), describe(transition.returned));
        EXPECT_EQ(state_name(current_state()), std::string(state_name(transition.to)));
    }
}

TEST(EscToCaps, SwapsOnlyTheExactEscStrokes)
{
    EXPECT_EQ(describe({esc_to_caps(ESC_DOWN)}), describe({MADE_CAPS_DOWN}));
    EXPECT_EQ(describe({esc_to_caps(ESC_UP)}), describe({MADE_CAPS_UP}));
    for (const KeyStroke &other : {ODD_ESC_DOWN, ODD_ESC_UP, CAPS_DOWN, C_UP})
        EXPECT_EQ(describe({esc_to_caps(other)}), describe({other}));
}

} // namespace
