// notepad_probe: shows and reads Wine's notepad for the live tests that
// check what a real application received.
//   notepad_probe show LIMIT_MS        waits for notepad's window, makes it fill
//                                      the screen and gives it the focus
//   notepad_probe clear                empties its text
//   notepad_probe text EXPECTED OUT LIMIT_MS
//                                      waits until the text equals the file
//                                      EXPECTED (UTF-8) or LIMIT_MS pass, keeps
//                                      watching a little for late keys, and
//                                      writes the text to the file OUT (UTF-8)
// Exit code 0, or 1 when there is no notepad window, 2 on bad arguments.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const DWORD POLL_MS = 20;
// Once the text is as expected, keys that arrive late would still change it.
const DWORD LATE_KEYS_MS = 500;

HWND find_notepad(DWORD limit_ms)
{
    DWORD start = GetTickCount();
    for (;;) {
        HWND window = FindWindowW(L"Notepad", nullptr);
        if (window != nullptr && IsWindowVisible(window))
            return window;
        if (GetTickCount() - start >= limit_ms)
            return nullptr;
        Sleep(POLL_MS);
    }
}

HWND edit_of(HWND notepad)
{
    return FindWindowExW(notepad, nullptr, L"Edit", nullptr);
}

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                   nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr,
                        nullptr);
    return bytes;
}

std::string edit_text(HWND edit)
{
    LRESULT length = SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    LRESULT got = SendMessageW(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<std::size_t>(got));
    return utf8(text);
}

bool read_file(const char *path, std::string &content)
{
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        content.append(buffer, got);
    std::fclose(file);
    return true;
}

int show(DWORD limit_ms)
{
    HWND notepad = find_notepad(limit_ms);
    if (notepad == nullptr)
        return 1;
    ShowWindow(notepad, SW_MAXIMIZE);
    SetForegroundWindow(notepad);
    HWND edit = edit_of(notepad);
    if (edit != nullptr)
        SetFocus(edit);
    return edit != nullptr ? 0 : 1;
}

int text(const char *expected_path, const char *out_path, DWORD limit_ms)
{
    std::string expected;
    if (!read_file(expected_path, expected)) {
        std::fprintf(stderr, "notepad_probe: cannot read '%s'\n", expected_path);
        return 2;
    }
    HWND edit = edit_of(find_notepad(0));
    if (edit == nullptr)
        return 1;
    DWORD start = GetTickCount();
    std::string seen = edit_text(edit);
    while (seen != expected && GetTickCount() - start < limit_ms) {
        Sleep(POLL_MS);
        seen = edit_text(edit);
    }
    if (seen == expected) {
        Sleep(LATE_KEYS_MS);
        seen = edit_text(edit);
    }
    std::FILE *out = std::fopen(out_path, "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "notepad_probe: cannot write '%s'\n", out_path);
        return 2;
    }
    std::fwrite(seen.data(), 1, seen.size(), out);
    std::fclose(out);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "show" && argc == 3)
        return show(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
    if (command == "clear" && argc == 2) {
        HWND edit = edit_of(find_notepad(0));
        if (edit == nullptr)
            return 1;
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
        return 0;
    }
    if (command == "text" && argc == 5)
        return text(argv[2], argv[3], static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10)));
    std::fputs("usage: notepad_probe show LIMIT_MS | clear | text EXPECTED OUT LIMIT_MS\n", stderr);
    return 2;
}
