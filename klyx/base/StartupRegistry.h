#pragma once
// Start-up and shutdown callbacks by priority. Modules register from their
// static initialisers; the entry point runs FrameworkInit once at the start
// (ascending priority) and FrameworkShutdown once at the end (descending).
// Main thread only; nothing is locked.
#include <cstdint>

namespace KLYX {

using StartupCallback = void (*)();

void AddStartupCallback(StartupCallback callback, int32_t priority);
void AddShutdownCallback(StartupCallback callback, int32_t priority);

void FrameworkInit();
void FrameworkShutdown();

// Registers both callbacks (either may be null) while the program image is
// initialised: `static StartupRegistration registration(Start, Stop, -200);`
struct StartupRegistration {
    StartupRegistration(StartupCallback startup, StartupCallback shutdown, int32_t priority);
};

}  // namespace KLYX
