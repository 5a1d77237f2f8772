#include "live/panic_chord.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

KeyStroke down(uint16_t scan_code, uint16_t flags = 0)
{
    KeyStroke key = {scan_code, flags, 0};
    return key;
}

KeyStroke up(uint16_t scan_code, uint16_t flags = 0)
{
    return down(scan_code, static_cast<uint16_t>(flags | KEY_RELEASED));
}

const uint16_t BACKSPACE = 0x0E, ESC = 0x01, ENTER = 0x1C, A = 0x1E;

// Plays strokes into one keyboard's chord; the indexes of the strokes that
// completed it.
std::vector<int> completions(const std::vector<KeyStroke> &strokes)
{
    PanicChord chord;
    clear_panic_chord(chord);
    std::vector<int> at;
    for (std::size_t i = 0; i < strokes.size(); ++i)
        if (panic_chord_completed(chord, strokes[i]))
            at.push_back(static_cast<int>(i));
    return at;
}

struct ChordCase {
    const char *what;
    std::vector<KeyStroke> strokes;
    std::vector<int> completed_at;
};

TEST(PanicChordTest, CompletesOnlyWhenAllThreeAreDownTogether)
{
    const ChordCase cases[] = {
        {"in any order", {down(ENTER), down(BACKSPACE), down(ESC)}, {2}},
        {"with other keys between", {down(BACKSPACE), down(A), up(A), down(ESC), down(ENTER)}, {4}},
        {"the keypad's Enter", {down(BACKSPACE), down(ESC), down(ENTER, KEY_EXTENDED)}, {2}},
        {"one after another", {down(BACKSPACE), up(BACKSPACE), down(ESC), up(ESC), down(ENTER), up(ENTER)}, {}},
        {"one let go before the last", {down(BACKSPACE), down(ESC), up(BACKSPACE), down(ENTER)}, {}},
        {"E0 forms of Backspace and Esc are other keys",
         {down(BACKSPACE, KEY_EXTENDED), down(ESC, KEY_EXTENDED), down(ENTER)}, {}},
        {"again after a release", {down(BACKSPACE), down(ESC), down(ENTER), up(ENTER), down(ENTER)}, {2, 4}},
        {"the keypad's Enter still down after the main one is let go",
         {down(BACKSPACE), down(ENTER), down(ENTER, KEY_EXTENDED), up(ENTER), down(ESC)}, {4}},
        {"the main Enter still down after the keypad's is let go",
         {down(ESC), down(ENTER, KEY_EXTENDED), down(ENTER), up(ENTER, KEY_EXTENDED), down(BACKSPACE)}, {4}},
        {"both Enters let go", {down(ENTER), down(ENTER, KEY_EXTENDED), up(ENTER), up(ENTER, KEY_EXTENDED),
                                down(BACKSPACE), down(ESC)}, {}},
    };
    for (const ChordCase &c : cases)
        EXPECT_EQ(completions(c.strokes), c.completed_at) << c.what;
}

TEST(PanicChordTest, EachKeyboardHasItsOwnChord)
{
    PanicChord first, second;
    clear_panic_chord(first);
    clear_panic_chord(second);
    EXPECT_FALSE(panic_chord_completed(first, down(BACKSPACE)));
    EXPECT_FALSE(panic_chord_completed(first, down(ESC)));
    EXPECT_FALSE(panic_chord_completed(second, down(ENTER)));
    EXPECT_TRUE(panic_chord_completed(first, down(ENTER)));
}

} // namespace
