/*
 * Owns a single window with its OpenGL rendering context, held in file-level state that the
 * functions here share. ApplyWindowSettings creates both when no window exists and otherwise
 * compares the request with the settings on record to see what must change. PumpWindow then drives
 * a frame: frame callbacks, waiting messages, buffer swap. Messages arrive in WindowProc, which
 * records size, activation and minimising in the same state and offers what it does not finish
 * itself to the listeners. ShutdownWindow takes everything down after a failed creation, on the
 * Destroy message or at shutdown, after which a new window can be created.
 */
#include "klyx/graphics/Window.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/base/StartupRegistry.h"
#include "klyx/platform/WindowSystem.h"

#include <algorithm>
#include <string>
#include <vector>

namespace KLYX {

// Becomes true only once window and context are both complete, so a half-built window still counts
// as none for the functions that test it.
bool windowExists = false;
bool windowActive = false;

namespace {

namespace WS = Platform;

// The settings last applied, kept up to date by WindowProc and SetWindowTitle. ApplyWindowSettings
// compares against them, so a stale field would make it skip a needed change.
WindowSettings current;
bool instanceFetched = false;
WindowHandle window = nullptr;
WS::DeviceContext deviceContext = nullptr;
WS::RenderingContext renderingContext = nullptr;
std::string windowClassName;
bool applyingSettings = false;
bool shutdownHookRegistered = false;

// Made by the first registration and kept for the rest of the process.
std::vector<FrameCallback>* frameCallbacks = nullptr;
std::vector<MessageListener>* messageListeners = nullptr;

const uint32_t creationStyle = WindowStyle::SystemMenu | WindowStyle::MinimizeBox;
const uint32_t framedStyle =
    WindowStyle::SystemMenu | WindowStyle::SizingFrame | WindowStyle::MinimizeBox | WindowStyle::MaximizeBox;

// Changes only the bits that tell the three kinds of window apart and keeps all others of `style`.
// Fullscreen is tested first and so wins over resizable.
uint32_t StyleFor(uint32_t style, const WindowSettings& s)
{
    if (s.fullscreen)
        return (style | WindowStyle::Popup) & ~framedStyle;
    if (s.resizable)
        return (style | framedStyle) & ~WindowStyle::Popup;
    return (style | creationStyle) & ~(WindowStyle::Popup | WindowStyle::SizingFrame | WindowStyle::MaximizeBox);
}

// Returns false so that a failing step can log and leave in one statement.
bool Fail(const char* message)
{
    LogError(message);
    return false;
}

// Stops at the first step that fails and leaves the handles made so far in place; the caller must
// run ShutdownWindow to release them.
bool CreateWindowAndContext()
{
    if (!instanceFetched) {
        if (!WS::FetchProgramInstance())
            return Fail("GetModuleHandle failed.\n");
        instanceFetched = true;
    }
    // A class still named here outlived its window (see ShutdownWindow): it
    // can go now, and the new window's class takes the current title.
    if (!windowClassName.empty() && WS::UnregisterWindowClass(windowClassName))
        windowClassName.clear();
    if (windowClassName.empty())
        windowClassName = "KLYX_" + current.title;
    if (!WS::RegisterWindowClass(windowClassName, WindowProc)) {
        // Nothing was registered: there is no class to remove later.
        windowClassName.clear();
        return Fail("RegisterClass failed.\n");
    }

    window = WS::CreateClassWindow(windowClassName, current.title, creationStyle, current.width, current.height);
    if (!window)
        return Fail("CreateWindowEx failed.\n");
    WS::ShowClassWindow(window);
    windowActive = true;

    deviceContext = WS::GetDeviceContext(window);
    if (!deviceContext)
        return Fail("GetDC failed.\n");

    int32_t colourBits = 0;
    int32_t depthBits = 0;
    if (!WS::ChoosePixelFormat(deviceContext, colourBits, depthBits))
        return Fail("Couldn't find a pixel format to use.\n");
    if (colourBits < 32)
        LogError("Graphics Setup warning: Non-32 bit color mode is being used: ", colourBits, " bits\n");
    if (depthBits < 16)
        LogError("Graphics Setup warning: Low quality depth buffer being used: ", depthBits, " bits\n");
    // The context is created for the pixel format of the device context, so the format has to be
    // set first.
    if (!WS::SetChosenPixelFormat(deviceContext))
        return Fail("SetPixelFormat failed\n");

    renderingContext = WS::CreateRenderingContext(deviceContext);
    if (!renderingContext)
        return Fail("wglCreateContext failed.\n");
    if (!WS::MakeContextCurrent(deviceContext, renderingContext))
        return Fail("wglMakeCurrent failed.\n");
    return true;
}

}  // namespace

bool ApplyWindowSettings(const WindowSettings& s)
{
    const bool firstApplication = !windowExists;
    if (firstApplication) {
        // The hook outlives any one window, so a window created again after a close must not
        // register it twice.
        if (!shutdownHookRegistered) {
            AddShutdownCallback(ShutdownWindow, StartupPriority::window);
            shutdownHookRegistered = true;
        }
        // Stored before creation because CreateWindowAndContext takes the title and size from
        // here.
        current = s;
        if (!CreateWindowAndContext()) {
            ShutdownWindow();
            return false;
        }
        windowExists = true;
        WS::SetWindowTitle(window, s.title);
    } else if (s.title != current.title) {
        WS::SetWindowTitle(window, s.title);
    }

    if (!firstApplication && s.fullscreen != current.fullscreen)
        LogError("TODO: Handle FullScreen change.\n");

    // A different frame leaves a different client area within the same outer size, so a change of
    // style also forces the size to be set again below.
    const bool frameChanged = s.resizable != current.resizable || s.fullscreen != current.fullscreen;
    if (firstApplication || frameChanged)
        WS::SetWindowStyle(window, StyleFor(WS::GetWindowStyle(window), s));

    if (firstApplication || frameChanged || s.width != current.width || s.height != current.height) {
        // Keeps WindowProc from recording sizes that are only passing through while the window is
        // restyled and resized. It stays set through PumpWindow so that Size messages dispatched
        // there are ignored too.
        applyingSettings = true;
        WS::SetClientSize(window, s.width, s.height);
    }

    if (firstApplication || s.minimized != current.minimized)
        WS::SetMinimized(window, s.minimized);

    // Stored before pumping, so that frame callbacks see the new settings and a minimise or
    // restore handled in the pump is not overwritten.
    current = s;
    PumpWindow();
    applyingSettings = false;
    return true;
}

void SetWindowTitle(const std::string& title)
{
    if (!windowExists || title == current.title)
        return;
    current.title = title;
    WS::SetWindowTitle(window, title);
}

// Checks every picture before the window is touched, so one bad picture leaves the present icon as
// it was.
bool SetWindowIcon(std::span<const WindowIcon> pictures)
{
    if (!windowExists)
        return false;
    if (pictures.empty())
        return Fail("A window icon needs at least one picture.\n");
    for (const WindowIcon& picture : pictures) {
        // Four bytes per pixel, counted in 64 bits so that a huge width cannot overflow. A 16 x 16
        // picture has rows of 64 bytes and needs 1024 / 64 = 16 of them. A width of zero or less
        // gives 0 here, and the width test below must come first to keep the remainder from
        // dividing by zero.
        const uint64_t rowBytes = uint64_t{4} * static_cast<uint32_t>(std::max(picture.width, 0));
        const bool fits = picture.width > 0 && picture.height > 0 && picture.rgba.size() % rowBytes == 0 &&
                          picture.rgba.size() / rowBytes == static_cast<uint64_t>(picture.height);
        if (!fits) {
            LogError("A window icon of ", picture.width, " x ", picture.height, " pixels cannot have ",
                     std::to_string(picture.rgba.size()), " bytes.\n");
            return false;
        }
    }
    return WS::SetWindowIcon(window, pictures);
}

// Returns a copy, whose width and height follow resizing by the user rather than only the last
// request.
std::optional<WindowSettings> GetWindowSettings()
{
    if (!windowExists)
        return std::nullopt;
    return current;
}

void PumpWindow()
{
    if (!windowExists)
        return;
    PumpWindowMessages();
    SwapWindowBuffers();
}

// Callbacks run before the messages, so input dispatched here reaches them on the next call.
void PumpWindowMessages()
{
    if (!windowExists)
        return;
    if (frameCallbacks) {
        for (FrameCallback callback : *frameCallbacks)
            callback();
    }
    while (WS::DispatchNextMessage()) {
    }
}

void SwapWindowBuffers()
{
    // After a close during the pump the context is gone and nothing is swapped.
    if (windowExists && deviceContext)
        WS::SwapBuffers(deviceContext);
}

bool RequestVerticalSync(bool on)
{
    return windowExists && WS::SetSwapInterval(deviceContext, on ? 1 : 0);
}

int DisplayRefreshRate()
{
    return windowExists ? WS::DisplayRefreshRate(window) : 0;
}

// Releases in reverse order of creation and clears each handle, so it can run on a half-built
// window, twice, or nested inside itself through the Destroy message.
void ShutdownWindow()
{
    if (renderingContext) {
        WS::DeleteRenderingContext(renderingContext);
        renderingContext = nullptr;
    }
    if (deviceContext) {
        WS::ReleaseDeviceContext(window, deviceContext);
        deviceContext = nullptr;
    }
    if (window) {
        // Forgotten first: destroying sends Destroy, which shuts down again.
        WindowHandle closing = window;
        window = nullptr;
        WS::DestroyClassWindow(closing);
    }
    // Called for the Destroy message, the window is still on its way out and
    // its class cannot go yet; the name is kept so that the class goes at
    // the next shutdown or creation.
    if (!windowClassName.empty() && WS::UnregisterWindowClass(windowClassName))
        windowClassName.clear();
    windowExists = false;
    windowActive = false;
}

// Not to be called from a frame callback: growing the vector may move it while PumpWindowMessages
// walks it. The same holds for AddMessageListener within a listener.
void AddFrameCallback(FrameCallback callback)
{
    if (!frameCallbacks)
        frameCallbacks = new std::vector<FrameCallback>;
    frameCallbacks->push_back(callback);
}

void AddMessageListener(MessageListener listener)
{
    if (!messageListeners)
        messageListeners = new std::vector<MessageListener>;
    messageListeners->push_back(listener);
}

WindowHandle GetWindowHandle()
{
    return window;
}

const std::string& WindowClassName()
{
    return windowClassName;
}

intptr_t WindowProc(WindowHandle handle, uint32_t message, uintptr_t first, intptr_t second)
{
    switch (message) {
    case WindowMessage::Destroy:
        ShutdownWindow();
        WS::PostQuit(0);
        return 0;

    case WindowMessage::Size:
        if (!applyingSettings) {
            // The low word carries the width and the high word the height: 0x01E00280 gives 640 x
            // 480. The floor of 1 keeps a size of zero out of the settings.
            current.width = std::max<int32_t>(LowWord(static_cast<uintptr_t>(second)), 1);
            current.height = std::max<int32_t>(HighWord(static_cast<uintptr_t>(second)), 1);
        }
        return 0;

    case WindowMessage::Activate:
        if (LowWord(first) == ActivateState::Active || LowWord(first) == ActivateState::ClickActive) {
            windowActive = true;
            return 0;
        }
        // Compares the whole value, not just the low word as above, so a set high word, which
        // marks a minimised window, fails the test.
        if (first == ActivateState::Inactive) {
            windowActive = false;
            return 0;
        }
        break;  // a minimised window losing activation

    case WindowMessage::Paint:
        // Without this the system would keep sending Paint for the same area.
        WS::ValidateClientArea(handle);
        return 0;

    case WindowMessage::SysCommand:
        // The system keeps private information in the four low bits of the code.
        switch (first & 0xFFF0) {
        // Returning here keeps these commands from the default procedure, which would carry them
        // out, and from the listeners.
        case SystemCommand::VerticalScroll:
        case SystemCommand::HorizontalScroll:
        case SystemCommand::MouseMenu:
        case SystemCommand::KeyMenu:
        case SystemCommand::ScreenSaver:
        case SystemCommand::HotKey:
        case SystemCommand::MonitorPower:
        case SystemCommand::ContextHelp:
            return 0;
        case SystemCommand::Minimize:
            // Only records the state; the default procedure does the minimising, unless a listener
            // claims the message.
            current.minimized = true;
            break;
        case SystemCommand::Restore:
            current.minimized = false;
            break;
        default:
            break;
        }
        break;

    default:
        break;
    }

    if (!messageListeners)
        return WS::DefaultWindowProcedure(handle, message, first, second);
    bool handled = false;
    // Every listener gets the message even after one has handled it; a single claim is enough to
    // suppress the default procedure.
    for (MessageListener listener : *messageListeners) {
        if (listener(handle, message, first, second))
            handled = true;
    }
    return handled ? 0 : WS::DefaultWindowProcedure(handle, message, first, second);
}

bool ShowErrorBox(const std::string& title, const std::string& text)
{
    return Platform::ShowErrorBox(title, text);
}

}  // namespace KLYX
