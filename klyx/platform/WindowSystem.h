#pragma once
// The windowing system and its OpenGL binding, one call per step the window
// module takes. Messages for the window reach the procedure given at class
// registration, in the framework's message vocabulary.
//
// Threads: main thread only (the thread that creates the window).
#include "klyx/platform/WindowIcon.h"
#include "klyx/platform/WindowMessages.h"

#include <cstdint>
#include <span>
#include <string>

namespace KLYX::Platform {

using WindowProcedure = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t first, intptr_t second);
using DeviceContext = void*;
using RenderingContext = void*;

// The program's own module handle; false when unavailable.
bool FetchProgramInstance();

// Registers the window class (with the arrow cursor, a device context of each
// window's own, and the program's icon where the program file carries one);
// false on failure.
bool RegisterWindowClass(const std::string& className, WindowProcedure procedure);
// False while a window of the class is still being destroyed.
bool UnregisterWindowClass(const std::string& className);

// Creates a hidden window of the given outer size at the default position;
// null on failure.
WindowHandle CreateClassWindow(const std::string& className, const std::string& title, uint32_t style,
                               int32_t width, int32_t height);
void ShowClassWindow(WindowHandle window);
// Destroys the window; the procedure receives the Destroy message on the way.
void DestroyClassWindow(WindowHandle window);

DeviceContext GetDeviceContext(WindowHandle window);  // null on failure
void ReleaseDeviceContext(WindowHandle window, DeviceContext context);

// Chooses the format closest to a double-buffered RGBA format of 32 colour and
// 32 depth bits and reports the bits of the one chosen; false when none fits.
bool ChoosePixelFormat(DeviceContext context, int32_t& colourBits, int32_t& depthBits);
bool SetChosenPixelFormat(DeviceContext context);

RenderingContext CreateRenderingContext(DeviceContext context);  // null on failure
bool MakeContextCurrent(DeviceContext context, RenderingContext rendering);
void DeleteRenderingContext(RenderingContext rendering);
void SwapBuffers(DeviceContext context);
// Asks the driver to show each swapped frame at the `interval`-th vertical
// blank from now (1: vertical sync, 0: at once); needs the context current.
// False when the driver offers no such control. A driver may accept and still
// not wait (software OpenGL, virtual displays).
bool SetSwapInterval(DeviceContext context, int interval);
// The refresh rate of the display that shows the window, in Hz; 0 when the
// system does not know it.
int DisplayRefreshRate(WindowHandle window);

void SetWindowTitle(WindowHandle window, const std::string& title);
// Gives the window its icon from the pictures, at least one, each of whose
// bytes fit its size. A system whose windows show the icon of the program file
// (taken at class registration) keeps that one. False when the system refused.
bool SetWindowIcon(WindowHandle window, std::span<const WindowIcon> pictures);
uint32_t GetWindowStyle(WindowHandle window);
// Applies the frame change without moving, sizing, activating or restacking.
void SetWindowStyle(WindowHandle window, uint32_t style);
// Makes the client area exactly width x height, keeping the top-left corner.
void SetClientSize(WindowHandle window, int32_t width, int32_t height);
void SetMinimized(WindowHandle window, bool minimized);

// Takes the next pending message of this thread's windows without waiting
// and delivers it. False when there is none, or when it is the quit message,
// which is then consumed.
bool DispatchNextMessage();
intptr_t DefaultWindowProcedure(WindowHandle window, uint32_t message, uintptr_t first, intptr_t second);
void ValidateClientArea(WindowHandle window);
void PostQuit(int32_t exitCode);

// The system's message box with an error sign and one button, beside any
// window: for a failure that a player without a console must see. Returns
// once it is closed; false when it cannot be shown (no display).
bool ShowErrorBox(const std::string& title, const std::string& text);

}  // namespace KLYX::Platform
