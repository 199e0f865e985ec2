// The window system on SDL2 with an OpenGL context, under X11. SDL's events
// are translated here into the framework's window messages.
#include "klyx/platform/WindowSystem.h"
#include "klyx/platform/WindowSystemQueries.h"

#include "klyx/platform/linux/SdlEventTranslation.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <malloc.h>

#include <algorithm>
#include <vector>

namespace KLYX::Platform {

namespace {

WindowProcedure procedure = nullptr;
std::string registeredClass;
SDL_Window* classWindow = nullptr;  // the one window of the class
SDL_Window* destroying = nullptr;
uint32_t style = 0;
bool quitPosted = false;
const int smallestDepthBits = 16;

SDL_Window* AsSdl(WindowHandle window)
{
    return static_cast<SDL_Window*>(window);
}

bool X11Handles(SDL_Window* window, Display*& display, Window& xWindow)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    xWindow = info.info.x11.window;
    return true;
}

void SetX11WindowClass(SDL_Window* window, const std::string& className)
{
    Display* display;
    Window xWindow;
    if (!X11Handles(window, display, xWindow))
        return;
    std::vector<char> name(className.begin(), className.end());
    name.push_back('\0');
    XClassHint hint;
    hint.res_name = name.data();
    hint.res_class = name.data();
    XSetClassHint(display, xWindow, &hint);
    XFlush(display);
}

void Deliver(uint32_t message, uintptr_t first, intptr_t second)
{
    if (procedure && classWindow)
        procedure(classWindow, message, first, second);
}

}  // namespace

bool FetchProgramInstance()
{
    return true;
}

bool RegisterWindowClass(const std::string& className, WindowProcedure windowProcedure)
{
    // Connecting to the display is this system's part of registering. Only a
    // real window system will do (not an off-screen stand-in); the player's
    // own SDL_VIDEODRIVER still takes precedence. The connection is kept for
    // the rest of the process: SDL fails every other attempt to start its
    // video again after it was stopped.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,wayland", SDL_HINT_DEFAULT);
        // Ctrl+C and termination requests are the program's own to handle.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
    }
    registeredClass = className;
    procedure = windowProcedure;
    return true;
}

bool UnregisterWindowClass(const std::string&)
{
    registeredClass.clear();
    return true;
}

WindowHandle CreateClassWindow(const std::string& className, const std::string& title, uint32_t windowStyle,
                               int32_t width, int32_t height)
{
    if (className != registeredClass)
        return nullptr;
    // The format request: double-buffered RGB with a depth buffer; the window
    // is made only when the display has such a format.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, smallestDepthBits);

    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                          height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
        return nullptr;
    SetX11WindowClass(window, className);
    classWindow = window;
    style = windowStyle;
    quitPosted = false;
    return window;
}

void ShowClassWindow(WindowHandle window)
{
    SDL_ShowWindow(AsSdl(window));
}

void DestroyClassWindow(WindowHandle window)
{
    if (!window || window == destroying)
        return;
    destroying = AsSdl(window);
    if (procedure)
        procedure(window, WindowMessage::Destroy, 0, 0);
    SDL_DestroyWindow(destroying);
    if (classWindow == destroying)
        classWindow = nullptr;
    destroying = nullptr;
}

DeviceContext GetDeviceContext(WindowHandle window)
{
    // The window is its own drawable.
    return window;
}

void ReleaseDeviceContext(WindowHandle, DeviceContext) {}

bool ChoosePixelFormat(DeviceContext context, int32_t& colourBits, int32_t& depthBits)
{
    Uint32 format = SDL_GetWindowPixelFormat(AsSdl(context));
    if (format == SDL_PIXELFORMAT_UNKNOWN)
        return false;
    colourBits = static_cast<int32_t>(SDL_BYTESPERPIXEL(format)) * 8;
    // The window exists only because the display had at least this much.
    depthBits = smallestDepthBits;
    return true;
}

bool SetChosenPixelFormat(DeviceContext)
{
    return true;  // fixed when the window was made
}

namespace {

// Mesa's software renderers allocate frame-sized scratch buffers (tens of
// megabytes) in every glDrawPixels and free them again. Left to its defaults,
// glibc hands such blocks back to the system at once and the next frame faults
// every page in afresh, which at 1920 x 1080 cost more than the tracing did.
// Serve them from the heap and keep the heap's top mapped instead.
void KeepFrameSizedBuffersMapped()
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

}  // namespace

RenderingContext CreateRenderingContext(DeviceContext context)
{
    KeepFrameSizedBuffersMapped();
    return SDL_GL_CreateContext(AsSdl(context));
}

bool MakeContextCurrent(DeviceContext context, RenderingContext rendering)
{
    return SDL_GL_MakeCurrent(AsSdl(context), rendering) == 0;
}

void DeleteRenderingContext(RenderingContext rendering)
{
    SDL_GL_DeleteContext(rendering);
}

void SwapBuffers(DeviceContext context)
{
    SDL_GL_SwapWindow(AsSdl(context));
}

bool SetSwapInterval(DeviceContext, int interval)
{
    return SDL_GL_SetSwapInterval(interval) == 0;
}

int DisplayRefreshRate(WindowHandle window)
{
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(AsSdl(window), &mode) != 0 || mode.refresh_rate <= 0) {
        const int display = SDL_GetWindowDisplayIndex(AsSdl(window));
        if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0)
            return 0;
    }
    return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
}

void SetWindowTitle(WindowHandle window, const std::string& title)
{
    // SDL converts a title through the C library's locale, which this program
    // leaves at "C": a title beyond ASCII would reach WM_NAME garbled,
    // _NET_WM_NAME not at all, and the converted text would never be freed.
    // On X11 both properties are written here from the UTF-8 itself.
    Display* display;
    Window xWindow;
    if (!X11Handles(AsSdl(window), display, xWindow)) {
        SDL_SetWindowTitle(AsSdl(window), title.c_str());
        return;
    }
    XChangeProperty(display, xWindow, XA_WM_NAME, XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XChangeProperty(display, xWindow, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XFlush(display);
}

namespace {

// _NET_WM_ICON: each picture as its width, its height and its pixels, each
// pixel alpha, red, green and blue from the high byte down. Xlib passes the
// items of a 32-bit property in longs, whatever their size.
std::vector<unsigned long> NetWmIcon(std::span<const WindowIcon> pictures)
{
    std::vector<unsigned long> items;
    for (const WindowIcon& picture : pictures) {
        items.push_back(static_cast<unsigned long>(picture.width));
        items.push_back(static_cast<unsigned long>(picture.height));
        for (size_t at = 0; at < picture.rgba.size(); at += 4) {
            const uint8_t* pixel = &picture.rgba[at];
            items.push_back(static_cast<unsigned long>(pixel[3]) << 24 | static_cast<unsigned long>(pixel[0]) << 16 |
                            static_cast<unsigned long>(pixel[1]) << 8 | pixel[2]);
        }
    }
    return items;
}

}  // namespace

bool SetWindowIcon(WindowHandle window, std::span<const WindowIcon> pictures)
{
    // SDL gives a window one picture; X takes them all, and the desktop then
    // picks the size it shows instead of scaling the one it got.
    Display* display;
    Window xWindow;
    if (X11Handles(AsSdl(window), display, xWindow)) {
        const std::vector<unsigned long> items = NetWmIcon(pictures);
        XChangeProperty(display, xWindow, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(items.data()),
                        static_cast<int>(items.size()));
        XFlush(display);
        return true;
    }
    const WindowIcon& largest = *std::max_element(
        pictures.begin(), pictures.end(), [](const WindowIcon& a, const WindowIcon& b) { return a.width < b.width; });
    // SDL copies the pixels and only reads them here.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(largest.rgba.data()), largest.width,
                                                              largest.height, 32, 4 * largest.width,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        return false;
    SDL_SetWindowIcon(AsSdl(window), surface);
    SDL_FreeSurface(surface);
    return true;
}

uint32_t GetWindowStyle(WindowHandle)
{
    return style;
}

void SetWindowStyle(WindowHandle window, uint32_t newStyle)
{
    style = newStyle;
    SDL_SetWindowResizable(AsSdl(window), (style & WindowStyle::SizingFrame) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowBordered(AsSdl(window), (style & WindowStyle::Popup) ? SDL_FALSE : SDL_TRUE);
}

void SetClientSize(WindowHandle window, int32_t width, int32_t height)
{
    SDL_SetWindowSize(AsSdl(window), width, height);
}

void SetMinimized(WindowHandle window, bool minimized)
{
    if (minimized)
        SDL_MinimizeWindow(AsSdl(window));
    else
        SDL_RestoreWindow(AsSdl(window));
}

bool DispatchNextMessage()
{
    if (quitPosted) {
        quitPosted = false;
        return false;
    }
    SDL_Event event;
    if (!SDL_PollEvent(&event))
        return false;
    TranslateSdlEvent(event, classWindow, Deliver);
    return true;
}

intptr_t DefaultWindowProcedure(WindowHandle window, uint32_t message, uintptr_t, intptr_t)
{
    if (message == WindowMessage::Close)
        DestroyClassWindow(window);
    return 0;
}

void ValidateClientArea(WindowHandle) {}

void PostQuit(int32_t)
{
    quitPosted = true;
}

std::string QueryWindowClassName(WindowHandle window)
{
    Display* display;
    Window xWindow;
    if (!window || !X11Handles(AsSdl(window), display, xWindow))
        return std::string();
    XClassHint hint{};
    if (!XGetClassHint(display, xWindow, &hint))
        return std::string();
    std::string name = hint.res_class ? hint.res_class : "";
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return name;
}

std::string QueryWindowTitle(WindowHandle window)
{
    // The title a window manager shows: _NET_WM_NAME, in UTF-8.
    Display* display;
    Window xWindow;
    if (!window || !X11Handles(AsSdl(window), display, xWindow))
        return std::string();
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* value = nullptr;
    const int status = XGetWindowProperty(display, xWindow, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                                          False, XInternAtom(display, "UTF8_STRING", False), &type, &format, &count,
                                          &remaining, &value);
    std::string title;
    if (status == Success && value && format == 8)
        title.assign(reinterpret_cast<const char*>(value), count);
    if (value)
        XFree(value);
    return title;
}

bool QueryClientSize(WindowHandle window, int32_t& width, int32_t& height)
{
    Display* display;
    Window xWindow;
    if (!window || !X11Handles(AsSdl(window), display, xWindow))
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xWindow, &attributes))
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool ShowErrorBox(const std::string& title, const std::string& text)
{
    // SDL shows it with whatever X offers, without the video subsystem that
    // may be what failed.
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}

}  // namespace KLYX::Platform
