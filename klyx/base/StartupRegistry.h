#pragma once
// Start-up and shutdown callbacks by priority. Modules register from their
// static initialisers; the entry point runs FrameworkInit once at the start
// (ascending priority) and FrameworkShutdown once at the end (descending).
//
// Threads: registration from static initialisers and callbacks, FrameworkInit
// and FrameworkShutdown all on the main thread; nothing is locked.
#include <cstdint>

namespace KLYX {

using StartupCallback = void (*)();

// Every module's priority, in the order the modules start; they shut down in
// the opposite order.
namespace StartupPriority {
constexpr int32_t debugSymbols = -5000;  // first: the symbol service is open while anything else runs
constexpr int32_t systemInfo = -2000;    // the processor count, before the pool sizes itself
constexpr int32_t errorLog = -1000;
constexpr int32_t workerPool = -200;
constexpr int32_t network = 1000;      // the system's socket library
constexpr int32_t gatewayLock = 1010;  // after the socket library, which the gateway search uses
constexpr int32_t window = 8000;       // shutdown only: registered when the window is made
constexpr int32_t keyNames = 8500;
}  // namespace StartupPriority

void AddStartupCallback(StartupCallback callback, int32_t priority);
void AddShutdownCallback(StartupCallback callback, int32_t priority);

void FrameworkInit();
void FrameworkShutdown();

// Registers both callbacks (either may be null) while the program image is
// initialised:
// `static StartupRegistration registration(Start, Stop, StartupPriority::workerPool);`
struct StartupRegistration {
    StartupRegistration(StartupCallback startup, StartupCallback shutdown, int32_t priority);
};

}  // namespace KLYX
