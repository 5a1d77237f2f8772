// drawing_canvas: the simplest paint program, for the live tests that check
// where a drawing lands. A window that fills the screen (Wine sees the
// pointer only over its own windows) writes down, one line each and at once,
// where the left button went down and up and where the pointer moved while
// it was down:
//   down X Y      move X Y      up X Y
//   drawing_canvas RECORD SHOWN
// creates the file SHOWN once the window is up; closing it ends the program.

#include <windows.h>
#include <windowsx.h>

#include <cstdio>

namespace {

std::FILE *record;
bool button_down;

void note(const char *what, LPARAM point)
{
    std::fprintf(record, "%s %d %d\n", what, GET_X_LPARAM(point), GET_Y_LPARAM(point));
    std::fflush(record);
}

LRESULT CALLBACK canvas_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_LBUTTONDOWN:
        button_down = true;
        SetCapture(window);
        note("down", lparam);
        return 0;
    case WM_MOUSEMOVE:
        if (button_down)
            note("move", lparam);
        return 0;
    case WM_LBUTTONUP:
        button_down = false;
        ReleaseCapture();
        note("up", lparam);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: drawing_canvas RECORD SHOWN\n", stderr);
        return 2;
    }
    record = std::fopen(argv[1], "wb");
    if (record == nullptr) {
        std::fprintf(stderr, "drawing_canvas: cannot write '%s'\n", argv[1]);
        return 2;
    }
    // Screen pixels whatever the desktop's scale, so that the window fills
    // the screen and its points are the pointer's.
    typedef BOOL(WINAPI * DpiAware)();
    DpiAware make_dpi_aware = reinterpret_cast<DpiAware>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDPIAware")));
    if (make_dpi_aware != nullptr)
        make_dpi_aware();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = canvas_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    window_class.lpszClassName = L"drawing_canvas";
    RegisterClassW(&window_class);
    // Client points are then screen points.
    HWND window = CreateWindowExW(WS_EX_TOPMOST, L"drawing_canvas", L"drawing_canvas", WS_POPUP | WS_VISIBLE,
                                  0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                  nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 3;
    SetForegroundWindow(window);
    UpdateWindow(window);
    std::FILE *shown = std::fopen(argv[2], "wb");
    if (shown != nullptr)
        std::fclose(shown);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    std::fclose(record);
    return 0;
}
