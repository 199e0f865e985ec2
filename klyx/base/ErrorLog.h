#pragma once
// The framework's channel for every error and warning text. It exists from
// start-up priority -1000 to shutdown priority -1000 and is null outside that
// span; text written while it has no output is dropped.
//
// Threads: write from any thread. The pointer is set and cleared unguarded on
// the main thread by FrameworkInit and FrameworkShutdown: a thread must stop
// writing before shutdown reaches -1000 (the worker pool's end at -200).
//
//   if (ErrorLog) *ErrorLog << "Unable to bind to port " << port << ".\n";
#include "klyx/base/Router.h"

namespace KLYX {

extern RouterInput* ErrorLog;

}  // namespace KLYX

namespace KLYX {

// Writes each piece to ErrorLog as one Output call, when ErrorLog exists:
//   LogError("Unable to bind to port ", port, ".\n");
template <typename... Pieces>
void LogError(const Pieces&... pieces)
{
    if (ErrorLog)
        (*ErrorLog << ... << Vary(pieces));
}

}  // namespace KLYX
