#pragma once
// The debug-symbol service is opened for this process at start-up (priority
// -5000, before everything else) and closed at shutdown (last of all), so that
// a debugger or a crash tool attached to the process finds the symbol names
// of every module already loaded. The program itself symbolises nothing and
// walks no stacks: opening and closing is all this module does. A failure is
// reported on the debugger channel only: ErrorLog does not exist yet. Its
// text names stack walking because that is what a debugger loses.
//
// Threads: Start and Stop run on the main thread, from FrameworkInit and
// FrameworkShutdown; symbolsInitialized is a plain flag that only they write.

namespace KLYX {

extern bool symbolsInitialized;

void StartDebugSymbols();
void StopDebugSymbols();

}  // namespace KLYX
