#include "live/windows/virtual_keys.h"

namespace {

// Windows' virtual-key numbers for the keys below (fixed by the system).
enum : uint8_t {
    VK_CANCEL_KEY = 0x03, VK_RETURN_KEY = 0x0D, VK_PAUSE_KEY = 0x13, VK_PRIOR_KEY = 0x21,
    VK_NEXT_KEY = 0x22, VK_END_KEY = 0x23, VK_HOME_KEY = 0x24, VK_LEFT_KEY = 0x25, VK_UP_KEY = 0x26,
    VK_RIGHT_KEY = 0x27, VK_DOWN_KEY = 0x28, VK_SNAPSHOT_KEY = 0x2C, VK_INSERT_KEY = 0x2D,
    VK_DELETE_KEY = 0x2E, VK_LWIN_KEY = 0x5B, VK_RWIN_KEY = 0x5C, VK_APPS_KEY = 0x5D,
    VK_SLEEP_KEY = 0x5F, VK_DIVIDE_KEY = 0x6F, VK_NUMLOCK_KEY = 0x90, VK_RCONTROL_KEY = 0xA3,
    VK_RMENU_KEY = 0xA5, VK_BROWSER_BACK_KEY = 0xA6, VK_BROWSER_FORWARD_KEY = 0xA7,
    VK_BROWSER_REFRESH_KEY = 0xA8, VK_BROWSER_STOP_KEY = 0xA9, VK_BROWSER_SEARCH_KEY = 0xAA,
    VK_BROWSER_FAVORITES_KEY = 0xAB, VK_BROWSER_HOME_KEY = 0xAC, VK_VOLUME_MUTE_KEY = 0xAD,
    VK_VOLUME_DOWN_KEY = 0xAE, VK_VOLUME_UP_KEY = 0xAF, VK_MEDIA_NEXT_TRACK_KEY = 0xB0,
    VK_MEDIA_PREV_TRACK_KEY = 0xB1, VK_MEDIA_STOP_KEY = 0xB2, VK_MEDIA_PLAY_PAUSE_KEY = 0xB3,
    VK_LAUNCH_MAIL_KEY = 0xB4, VK_LAUNCH_MEDIA_SELECT_KEY = 0xB5, VK_LAUNCH_APP1_KEY = 0xB6,
    VK_LAUNCH_APP2_KEY = 0xB7,
};

struct ScanToKey {
    uint8_t scan_code;
    uint8_t virtual_key;
};

// E0 keys, as a PC keyboard sends them.
const ScanToKey EXTENDED_KEYS[] = {
    {0x10, VK_MEDIA_PREV_TRACK_KEY}, {0x19, VK_MEDIA_NEXT_TRACK_KEY}, {0x1C, VK_RETURN_KEY},
    {0x1D, VK_RCONTROL_KEY},         {0x20, VK_VOLUME_MUTE_KEY},      {0x21, VK_LAUNCH_APP2_KEY},
    {0x22, VK_MEDIA_PLAY_PAUSE_KEY}, {0x24, VK_MEDIA_STOP_KEY},       {0x2E, VK_VOLUME_DOWN_KEY},
    {0x30, VK_VOLUME_UP_KEY},        {0x32, VK_BROWSER_HOME_KEY},     {0x35, VK_DIVIDE_KEY},
    {0x37, VK_SNAPSHOT_KEY},         {0x38, VK_RMENU_KEY},            {0x45, VK_NUMLOCK_KEY},
    {0x46, VK_CANCEL_KEY},           {0x47, VK_HOME_KEY},             {0x48, VK_UP_KEY},
    {0x49, VK_PRIOR_KEY},            {0x4B, VK_LEFT_KEY},             {0x4D, VK_RIGHT_KEY},
    {0x4F, VK_END_KEY},              {0x50, VK_DOWN_KEY},             {0x51, VK_NEXT_KEY},
    {0x52, VK_INSERT_KEY},           {0x53, VK_DELETE_KEY},           {0x5B, VK_LWIN_KEY},
    {0x5C, VK_RWIN_KEY},             {0x5D, VK_APPS_KEY},             {0x5F, VK_SLEEP_KEY},
    {0x65, VK_BROWSER_SEARCH_KEY},   {0x66, VK_BROWSER_FAVORITES_KEY}, {0x67, VK_BROWSER_REFRESH_KEY},
    {0x68, VK_BROWSER_STOP_KEY},     {0x69, VK_BROWSER_FORWARD_KEY},  {0x6A, VK_BROWSER_BACK_KEY},
    {0x6B, VK_LAUNCH_APP1_KEY},      {0x6C, VK_LAUNCH_MAIL_KEY},      {0x6D, VK_LAUNCH_MEDIA_SELECT_KEY},
};

// Keys without E0 that a layout names wrongly. 0x45 alone is Pause (its E1
// sequence ends in it), as the system's hooks report it; layouts give it
// Num Lock, which is E0 0x45 in the hooks' terms. 0x54 is Alt+Print Screen.
const ScanToKey PLAIN_KEY_OVERRIDES[] = {
    {0x45, VK_PAUSE_KEY},
    {0x54, VK_SNAPSHOT_KEY},
};

template <std::size_t N>
uint8_t look_up(const ScanToKey (&table)[N], uint16_t scan_code)
{
    for (const ScanToKey &entry : table) {
        if (entry.scan_code == scan_code)
            return entry.virtual_key;
    }
    return 0;
}

} // namespace

void fill_virtual_key_table(VirtualKeyTable &table, LayoutLookup layout)
{
    for (uint16_t scan = 0; scan < VIRTUAL_KEY_TABLE_SCANS; ++scan) {
        table.layout[scan] = scan == 0 ? 0 : layout(scan);
        table.seen[0][scan].store(0, std::memory_order_relaxed);
        table.seen[1][scan].store(0, std::memory_order_relaxed);
    }
}

void note_seen_virtual_key(VirtualKeyTable &table, uint16_t scan_code, bool extended, uint8_t virtual_key)
{
    if (virtual_key != 0 && scan_code != 0 && scan_code < VIRTUAL_KEY_TABLE_SCANS)
        table.seen[extended ? 1 : 0][scan_code].store(virtual_key, std::memory_order_relaxed);
}

uint8_t virtual_key_for(const VirtualKeyTable &table, uint16_t scan_code, bool extended)
{
    if (scan_code < VIRTUAL_KEY_TABLE_SCANS) {
        uint8_t seen = table.seen[extended ? 1 : 0][scan_code].load(std::memory_order_relaxed);
        if (seen != 0)
            return seen;
    }
    if (extended)
        return look_up(EXTENDED_KEYS, scan_code);
    uint8_t fixed = look_up(PLAIN_KEY_OVERRIDES, scan_code);
    if (fixed != 0)
        return fixed;
    return scan_code < VIRTUAL_KEY_TABLE_SCANS ? table.layout[scan_code] : 0;
}
