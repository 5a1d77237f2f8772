#include "live/linux/input_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>

namespace {

const unsigned int TYPEWRITER[] = {KEY_ESC, KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H,
                                   KEY_I, KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q,
                                   KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};

struct Shape {
    const char *what;
    bool typewriter;
    std::initializer_list<unsigned int> drop_keys, keys, relative, absolute;
    bool keyboard, mouse;
};

std::unique_ptr<DeviceCapabilities> capabilities_of(const Shape &shape)
{
    std::unique_ptr<DeviceCapabilities> c(new DeviceCapabilities);
    std::memset(c.get(), 0, sizeof *c);
    if (shape.typewriter)
        for (unsigned int key : TYPEWRITER)
            set_bit(c->keys, key);
    for (unsigned int key : shape.keys)
        set_bit(c->keys, key);
    for (unsigned int key : shape.drop_keys)
        clear_bit(c->keys, key);
    for (unsigned int axis : shape.relative)
        set_bit(c->relative, axis);
    for (unsigned int axis : shape.absolute)
        set_bit(c->absolute, axis);
    if (shape.typewriter || shape.keys.size() > 0)
        set_bit(c->events, EV_KEY);
    if (shape.relative.size() > 0)
        set_bit(c->events, EV_REL);
    if (shape.absolute.size() > 0)
        set_bit(c->events, EV_ABS);
    return c;
}

TEST(DeviceClassification, KeyboardsHaveEscAndTheLettersMiceRelativeAxesAndTheLeftButton)
{
    const Shape shapes[] = {
        {"keyboard", true, {}, {KEY_ENTER, KEY_CAPSLOCK}, {}, {}, true, false},
        {"keyboard lacking Q", true, {KEY_Q}, {}, {}, {}, false, false},
        {"keyboard lacking Esc", true, {KEY_ESC}, {}, {}, {}, false, false},
        {"media keys only", false, {}, {KEY_VOLUMEUP, KEY_MUTE}, {}, {}, false, false},
        {"mouse", false, {}, {BTN_LEFT, BTN_RIGHT}, {REL_X, REL_Y, REL_WHEEL}, {}, false, true},
        {"mouse without left button", false, {}, {BTN_RIGHT}, {REL_X, REL_Y}, {}, false, false},
        {"wheel only", false, {}, {BTN_LEFT}, {REL_WHEEL}, {}, false, false},
        {"tablet", false, {}, {BTN_LEFT, BTN_RIGHT}, {}, {ABS_X, ABS_Y}, false, false},
        {"receiver with keys and pointer", true, {}, {BTN_LEFT}, {REL_X, REL_Y}, {}, true, true},
    };
    for (const Shape &shape : shapes) {
        DeviceRoles roles = classify_device(*capabilities_of(shape));
        EXPECT_EQ(roles.keyboard, shape.keyboard) << shape.what;
        EXPECT_EQ(roles.mouse, shape.mouse) << shape.what;
    }
}

TEST(DeviceClassification, KeyBitsWithoutEvKeyMakeNoKeyboard)
{
    auto c = capabilities_of({"keyboard", true, {}, {}, {}, {}, true, false});
    clear_bit(c->events, EV_KEY);
    EXPECT_FALSE(classify_device(*c).keyboard);
}

TEST(ChainMarks, EachProcessSkipsEveryDeviceThatHoldsItsMarkAnywhere)
{
    const std::string keyboard = "usb-0000:00:14.0-1/input0";
    std::string first_clone = marked_phys(100, keyboard);  // program A's clone of the keyboard
    std::string second_clone = marked_phys(200, first_clone); // program B's clone of A's clone
    EXPECT_EQ(first_clone, "stroven-100/" + keyboard);
    EXPECT_EQ(second_clone, "stroven-200/stroven-100/" + keyboard);

    EXPECT_FALSE(holds_own_mark(keyboard, 100));
    EXPECT_TRUE(holds_own_mark(first_clone, 100));
    EXPECT_FALSE(holds_own_mark(first_clone, 200)); // B takes A's clone for an ordinary device
    EXPECT_TRUE(holds_own_mark(second_clone, 200));
    EXPECT_TRUE(holds_own_mark(second_clone, 100)); // and A never clones B's clone again
    EXPECT_FALSE(holds_own_mark(second_clone, 300));
}

TEST(ChainMarks, OnlyAWholeMarkCounts)
{
    EXPECT_FALSE(holds_own_mark(marked_phys(123, "kbd"), 23));
    EXPECT_FALSE(holds_own_mark(marked_phys(23, "kbd"), 2));
    EXPECT_FALSE(holds_own_mark("usb-xstroven-23/input0", 23));
    EXPECT_FALSE(holds_own_mark("stroven-23", 23));
    EXPECT_FALSE(holds_own_mark("", 23));
    EXPECT_TRUE(holds_own_mark(marked_phys(23, ""), 23));
}

} // namespace
