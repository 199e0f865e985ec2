#pragma once
// The one game window with its double-buffered OpenGL context.
//
// Threads: main thread only. Creation, the pump, the window procedure, the
// hooks and listeners all run on the thread that created the window, where
// the context is current.
#include "klyx/platform/WindowIcon.h"
#include "klyx/platform/WindowMessages.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace KLYX {

struct WindowSettings {
    int32_t width = 800;   // client area
    int32_t height = 600;
    std::string title = "App";  // also part of the window class name
    bool fullscreen = false;    // borderless pop-up; the display mode stays
    bool resizable = true;
    bool minimized = false;
};

// A window with a current rendering context is up; the frame loop runs while it is.
extern bool windowExists;
// The window is the active window. Input is taken only while it is, the window
// exists and it is not minimised.
extern bool windowActive;

// Creates the window on first use (and registers ShutdownWindow at shutdown
// priority 8000), else updates title, frame style, client size and the
// minimised state. False only when creation failed; the reason is in ErrorLog.
bool ApplyWindowSettings(const WindowSettings& settings);

// Changes the title of the existing window, and nothing else (the window
// class keeps its name); for a title that changes during play.
void SetWindowTitle(const std::string& title);

// The current settings while the window exists: width and height follow the
// real client size.
std::optional<WindowSettings> GetWindowSettings();

// Gives the window its icon, one picture per size: the desktop shows the size
// nearest to its need (title bar, task bar, task switcher). On Windows the
// window has the icon that the program file carries (resource 1) and keeps it;
// the pictures are checked all the same. False without a window, or when there
// is no picture or one's bytes do not fit its size (the reason is in ErrorLog);
// then the icon stays as it was.
bool SetWindowIcon(std::span<const WindowIcon> pictures);

// Once per frame: runs the frame callbacks, dispatches every pending message
// to WindowProc and swaps the buffers. Does nothing without a window.
void PumpWindow();
// The pump's two halves, for a frame loop that takes input before it draws:
// the frame callbacks and the messages, then the swap. Each does nothing
// without a window.
void PumpWindowMessages();
void SwapWindowBuffers();

// Asks the driver to swap in step with the display (on) or at once (off).
// True when the driver took the request, which does not prove that it waits.
bool RequestVerticalSync(bool on);
// The refresh rate of the window's display in Hz; 0 when unknown or without
// a window.
int DisplayRefreshRate();

// Releases the context, the window and its class; harmless when none exists.
void ShutdownWindow();

// The system's message box with an error sign, for a failure that a player
// who has no console must see (the window could not be made). Returns once
// it is closed; false when it cannot be shown.
bool ShowErrorBox(const std::string& title, const std::string& text);

using FrameCallback = void (*)();
// Sees every message WindowProc passes on; answering true keeps it from the
// default handling (every listener still sees it).
using MessageListener = bool (*)(WindowHandle window, uint32_t message, uintptr_t first, intptr_t second);

// Both lists may be added to before a window exists and are never emptied.
void AddFrameCallback(FrameCallback callback);
void AddMessageListener(MessageListener listener);

// The window's message procedure. The platform delivers every message of the
// window here; tests may call it directly.
intptr_t WindowProc(WindowHandle window, uint32_t message, uintptr_t first, intptr_t second);

// The window while one exists, else null.
WindowHandle GetWindowHandle();

// The class name the window was registered with: "KLYX_" and the title at the
// first registration; empty while no class is registered.
const std::string& WindowClassName();

}  // namespace KLYX
