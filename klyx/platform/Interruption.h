#pragma once
// Requests from outside to end the program: Ctrl+C, Ctrl+Break, a terminal or
// console window that is closed, a termination request from the system or a
// script. Once caught, a request is only noted; the program's waiting loops
// look at it and end the way closing the game window ends the program, and
// the program then ends as the request asked.
//
// Threads: CatchInterruptions and EndAsInterrupted on the main thread;
// Interrupted from any thread.
namespace KLYX::Platform {

// From now on a request is noted instead of ending the process. A blocking
// console read or connect of the main thread then returns early, as failed.
// A second request while the first is being handled ends the process at once,
// as if nothing were caught.
void CatchInterruptions();

bool Interrupted();

// Ends the process as the request would have ended it uncaught: on Linux by
// the same signal, so that a calling script stops too; on Windows with the
// status of a console program stopped by Ctrl+C. Returns at once when there
// was no request.
void EndAsInterrupted();

}  // namespace KLYX::Platform
