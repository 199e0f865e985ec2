#pragma once
// What the windowing system itself reports of a window, so that tests can
// check the window module against the system rather than against itself.
// Each backend supplies these beside its WindowSystem.cpp.
//
// Threads: the thread that created the window.
#include "klyx/platform/WindowSystem.h"

#include <cstdint>
#include <string>

namespace KLYX::Platform {

std::string QueryWindowClassName(WindowHandle window);
std::string QueryWindowTitle(WindowHandle window);
bool QueryClientSize(WindowHandle window, int32_t& width, int32_t& height);

}  // namespace KLYX::Platform
