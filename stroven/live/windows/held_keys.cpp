#include "live/windows/held_keys.h"

#include <cstring>

void clear_held_keys(HeldKeys &held)
{
    std::memset(&held, 0, sizeof held);
}

namespace {

int e0_half(const KeyStroke &key)
{
    return (key.key_flags & KEY_EXTENDED) ? 1 : 0;
}

uint32_t bit_of(const KeyStroke &key)
{
    return 1u << (key.scan_code % 32);
}

} // namespace

bool key_held(const HeldKeys &held, const KeyStroke &key)
{
    return key.scan_code < HELD_KEY_SCANS && (held.down[e0_half(key)][key.scan_code / 32] & bit_of(key)) != 0;
}

void note_held_key(HeldKeys &held, const KeyStroke &key)
{
    if (key.scan_code >= HELD_KEY_SCANS)
        return;
    uint32_t &word = held.down[e0_half(key)][key.scan_code / 32];
    if (key.key_flags & KEY_RELEASED)
        word &= ~bit_of(key);
    else
        word |= bit_of(key);
}

void note_held_button(HeldKeys &held, uint16_t button_flags)
{
    if (button_flags & LEFT_BUTTON_PRESS)
        held.left_button = true;
    if (button_flags & LEFT_BUTTON_RELEASE)
        held.left_button = false;
}

std::size_t take_key_releases(HeldKeys &held, const HeldKeys &own_release_due, KeyStroke *releases)
{
    std::size_t count = 0;
    for (int extended = 0; extended < 2; ++extended) {
        for (uint16_t scan = 0; scan < HELD_KEY_SCANS; ++scan) {
            uint32_t bit = 1u << (scan % 32);
            if (!(held.down[extended][scan / 32] & bit) || (own_release_due.down[extended][scan / 32] & bit))
                continue;
            KeyStroke &release = releases[count++];
            std::memset(&release, 0, sizeof release);
            release.scan_code = scan;
            release.key_flags = static_cast<uint16_t>(KEY_RELEASED | (extended ? KEY_EXTENDED : 0));
        }
    }
    std::memset(held.down, 0, sizeof held.down);
    return count;
}

bool take_button_release(HeldKeys &held, const HeldKeys &own_release_due)
{
    bool due = held.left_button && !own_release_due.left_button;
    held.left_button = false;
    return due;
}
