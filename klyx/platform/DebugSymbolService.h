#pragma once
// The system's symbol service for this process.
//
// Threads: open and close on the main thread, at start-up and shutdown; the
// debugger channel from any thread.

namespace KLYX::Platform {

// Opens the service so that the symbols of every loaded module are known and
// names are returned undecorated. False when it could not be opened.
bool OpenSymbolService();
void CloseSymbolService();

// The channel a debugger listens to (standard error where there is none).
void WriteToDebuggerChannel(const char* text);

}  // namespace KLYX::Platform
