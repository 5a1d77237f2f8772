#include "key_outcome.h"

#include "curves.h"

KeyOutcome key_outcome(const KeyStroke &key)
{
    if (find_curve_key(key.scan_code) == nullptr)
        return KEY_PASS_ON;
    if (key.key_flags == 0)
        return KEY_DRAW;
    if (key.key_flags == KEY_RELEASED)
        return KEY_DROP;
    return KEY_PASS_ON;
}
