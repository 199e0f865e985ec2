#pragma once
// The debug-symbol service is opened for this process at start-up (priority
// -5000, before everything else) and closed at shutdown (last of all). A
// failure is reported on the debugger channel only: ErrorLog does not exist yet.
//
// Threads: Start and Stop run on the main thread, from FrameworkInit and
// FrameworkShutdown; symbolsInitialized is a plain flag that only they write.

namespace KLYX {

extern bool symbolsInitialized;

void StartDebugSymbols();
void StopDebugSymbols();

}  // namespace KLYX
