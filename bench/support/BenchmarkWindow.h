#pragma once
// The game's window at a benchmark's size, on the current X display.
#include "klyx/graphics/Window.h"
#include "klyx/platform/Clock.h"

#include <cstdint>
#include <optional>

// False when the display has no window of that size (or no display at all).
// The framework must be started.
inline bool OpenBenchmarkWindow(int32_t width, int32_t height)
{
    KLYX::WindowSettings settings;
    settings.width = width;
    settings.height = height;
    settings.title = "Lumivolley benchmark";
    if (!KLYX::ApplyWindowSettings(settings))
        return false;
    // The client area takes its size once the window system has answered.
    for (int i = 0; i < 200; ++i) {
        KLYX::PumpWindow();
        std::optional<KLYX::WindowSettings> shown = KLYX::GetWindowSettings();
        if (shown && shown->width == width && shown->height == height)
            return true;
        KLYX::Platform::SleepMilliseconds(1);
    }
    return false;
}
