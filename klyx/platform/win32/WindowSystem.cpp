// The window system on Win32 with a WGL context. The window class and its
// messages are Unicode ones, so that every character typed arrives whole,
// whatever the system's ANSI code page holds.
#include "klyx/platform/WindowSystem.h"
#include "klyx/platform/WindowSystemQueries.h"
#include "klyx/platform/win32/TypedCharacters.h"

#include <windows.h>

#include <string>

namespace KLYX::Platform {

namespace {

HINSTANCE instance = nullptr;
// The icon's number in the program's resources (packaging/lumivolley.rc.in).
const WORD programIconResource = 1;
WindowProcedure procedure = nullptr;
TypedCharacters typed;
int chosenFormat = 0;

const PIXELFORMATDESCRIPTOR formatRequest = {
    sizeof(PIXELFORMATDESCRIPTOR),
    1,
    PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER,
    PFD_TYPE_RGBA,
    32,                      // colour bits
    0, 0, 0, 0, 0, 0, 0, 0,  // channel bits and shifts
    0, 0, 0, 0, 0,           // accumulation buffer
    32,                      // depth bits
    0,                       // stencil bits
    0,                       // auxiliary buffers
    PFD_MAIN_PLANE,
    0, 0, 0, 0,
};

// A character beyond ASCII reaches the procedure as its UTF-8 bytes, one
// character message each with the original's key data; ASCII and the control
// characters (Backspace, Tab, Return, Escape) are their own single byte and
// stay as they came. Every character passes through the same reader: one
// that comes between the two halves of a pair breaks the pair.
LRESULT DeliverCharacter(HWND window, WPARAM unit, LPARAM keyData)
{
    if (unit > 0xFFFF)
        return 0;  // not a UTF-16 code unit: no character
    LRESULT result = 0;
    for (const char byte : typed.Take(static_cast<wchar_t>(unit)))
        result = procedure(window, WM_CHAR, static_cast<uint8_t>(byte), keyData);
    return result;
}

LRESULT CALLBACK DeliverMessage(HWND window, UINT message, WPARAM first, LPARAM second)
{
    if (!procedure)
        return DefWindowProcW(window, message, first, second);
    if (message == WM_CHAR)
        return DeliverCharacter(window, first, second);
    return procedure(window, message, first, second);
}

HWND AsWindow(WindowHandle window)
{
    return static_cast<HWND>(window);
}

HDC AsDc(DeviceContext context)
{
    return static_cast<HDC>(context);
}

std::wstring WideFromUtf8(const std::string& text)
{
    UINT codePage = CP_UTF8;
    int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        codePage = CP_ACP;
        length = MultiByteToWideChar(codePage, 0, text.c_str(), -1, nullptr, 0);
    }
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(codePage, 0, text.c_str(), -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

}  // namespace

bool FetchProgramInstance()
{
    instance = GetModuleHandleA(nullptr);
    return instance != nullptr;
}

bool RegisterWindowClass(const std::string& className, WindowProcedure windowProcedure)
{
    procedure = windowProcedure;
    const std::wstring name = WideFromUtf8(className);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DeliverMessage;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The program's icon, in the sizes of the task switcher and the title bar;
    // a program without one (the test programs) gets the system's. Shared
    // icons stay loaded with the program: registering again loads nothing new.
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(programIconResource));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(programIconResource), IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                        LR_DEFAULTCOLOR | LR_SHARED));
    windowClass.lpszClassName = name.c_str();
    return RegisterClassExW(&windowClass) != 0;
}

bool UnregisterWindowClass(const std::string& className)
{
    return UnregisterClassW(WideFromUtf8(className).c_str(), instance) != FALSE;
}

WindowHandle CreateClassWindow(const std::string& className, const std::string& title, uint32_t style,
                               int32_t width, int32_t height)
{
    return CreateWindowExW(0, WideFromUtf8(className).c_str(), WideFromUtf8(title).c_str(), style, CW_USEDEFAULT,
                           CW_USEDEFAULT, width, height, nullptr, nullptr, instance, nullptr);
}

void ShowClassWindow(WindowHandle window)
{
    ShowWindow(AsWindow(window), SW_SHOWNORMAL);
}

void DestroyClassWindow(WindowHandle window)
{
    DestroyWindow(AsWindow(window));
}

DeviceContext GetDeviceContext(WindowHandle window)
{
    return GetDC(AsWindow(window));
}

void ReleaseDeviceContext(WindowHandle window, DeviceContext context)
{
    ReleaseDC(AsWindow(window), AsDc(context));
}

bool ChoosePixelFormat(DeviceContext context, int32_t& colourBits, int32_t& depthBits)
{
    chosenFormat = ::ChoosePixelFormat(AsDc(context), &formatRequest);
    if (chosenFormat == 0)
        return false;
    PIXELFORMATDESCRIPTOR chosen{};
    DescribePixelFormat(AsDc(context), chosenFormat, sizeof chosen, &chosen);
    colourBits = chosen.cColorBits;
    depthBits = chosen.cDepthBits;
    return true;
}

bool SetChosenPixelFormat(DeviceContext context)
{
    return SetPixelFormat(AsDc(context), chosenFormat, &formatRequest) != FALSE;
}

RenderingContext CreateRenderingContext(DeviceContext context)
{
    return wglCreateContext(AsDc(context));
}

bool MakeContextCurrent(DeviceContext context, RenderingContext rendering)
{
    return wglMakeCurrent(AsDc(context), static_cast<HGLRC>(rendering)) != FALSE;
}

void DeleteRenderingContext(RenderingContext rendering)
{
    wglDeleteContext(static_cast<HGLRC>(rendering));
}

void SwapBuffers(DeviceContext context)
{
    wglSwapLayerBuffers(AsDc(context), WGL_SWAP_MAIN_PLANE);
}

bool SetSwapInterval(DeviceContext, int interval)
{
    // An extension: the driver hands out the function once a context is current.
    using SwapIntervalFunction = BOOL(WINAPI*)(int);
    auto setInterval = reinterpret_cast<SwapIntervalFunction>(
        reinterpret_cast<void (*)()>(wglGetProcAddress("wglSwapIntervalEXT")));
    return setInterval && setInterval(interval) != FALSE;
}

int DisplayRefreshRate(WindowHandle window)
{
    HDC context = GetDC(AsWindow(window));
    if (!context)
        return 0;
    const int rate = GetDeviceCaps(context, VREFRESH);
    ReleaseDC(AsWindow(window), context);
    // 0 and 1 stand for the hardware's default rate, which the system does
    // not name.
    return rate > 1 ? rate : 0;
}

void SetWindowTitle(WindowHandle window, const std::string& title)
{
    // The title is UTF-8, stored whole in UTF-16 by the default procedure,
    // without a message through the window's own. Bytes that are not UTF-8
    // are taken in the ANSI code page.
    std::wstring wide = WideFromUtf8(title);
    DefWindowProcW(AsWindow(window), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

bool SetWindowIcon(WindowHandle, std::span<const WindowIcon>)
{
    // The window keeps its class's icon, the one of the program file, which
    // the rest of the system (Explorer, the task bar's groups) shows too and
    // takes in every size the file holds: one icon, from one place.
    return true;
}

uint32_t GetWindowStyle(WindowHandle window)
{
    return static_cast<uint32_t>(GetWindowLongA(AsWindow(window), GWL_STYLE));
}

void SetWindowStyle(WindowHandle window, uint32_t style)
{
    SetWindowLongA(AsWindow(window), GWL_STYLE, static_cast<LONG>(style));
    SetWindowPos(AsWindow(window), nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void SetClientSize(WindowHandle window, int32_t width, int32_t height)
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(AsWindow(window), &placement);
    RECT& outer = placement.rcNormalPosition;
    outer.right = outer.left + width;
    outer.bottom = outer.top + height;
    SetWindowPlacement(AsWindow(window), &placement);

    // The frame takes its share of the outer size: add it back.
    RECT client{};
    GetClientRect(AsWindow(window), &client);
    outer.right += width - (client.right - client.left);
    outer.bottom += height - (client.bottom - client.top);
    SetWindowPlacement(AsWindow(window), &placement);
}

void SetMinimized(WindowHandle window, bool minimized)
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(AsWindow(window), &placement);
    placement.showCmd = minimized ? SW_MINIMIZE : SW_RESTORE;
    SetWindowPlacement(AsWindow(window), &placement);
}

bool DispatchNextMessage()
{
    MSG message;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) || message.message == WM_QUIT)
        return false;
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return true;
}

intptr_t DefaultWindowProcedure(WindowHandle window, uint32_t message, uintptr_t first, intptr_t second)
{
    return DefWindowProcW(AsWindow(window), message, first, second);
}

void ValidateClientArea(WindowHandle window)
{
    ValidateRect(AsWindow(window), nullptr);
}

void PostQuit(int32_t exitCode)
{
    PostQuitMessage(exitCode);
}

std::string QueryWindowClassName(WindowHandle window)
{
    char name[256] = {};
    if (!window || GetClassNameA(AsWindow(window), name, sizeof name) == 0)
        return std::string();
    return name;
}

std::string QueryWindowTitle(WindowHandle window)
{
    wchar_t title[256] = {};
    if (!window)
        return std::string();
    DefWindowProcW(AsWindow(window), WM_GETTEXT, 256, reinterpret_cast<LPARAM>(title));
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, title, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(bytes > 0 ? bytes : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, title, -1, text.data(), bytes, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

bool QueryClientSize(WindowHandle window, int32_t& width, int32_t& height)
{
    RECT client{};
    if (!window || !GetClientRect(AsWindow(window), &client))
        return false;
    width = client.right - client.left;
    height = client.bottom - client.top;
    return true;
}

bool ShowErrorBox(const std::string& title, const std::string& text)
{
    // UTF-8, as every text of the framework, through the window's own
    // conversion: the ANSI form would read it in the system's code page.
    return MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(title).c_str(),
                       MB_OK | MB_ICONERROR | MB_SETFOREGROUND) != 0;
}

}  // namespace KLYX::Platform
