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

// True once a request to end has come, and while the program cancels its
// own waits (CancelWaits).
bool Interrupted();

// The program's own request to end what waits, from any thread: a game
// played from its window ends a network set-up so when the player goes back
// or closes the window. While it stands, Interrupted answers true, and every
// wait that looks at it ends as after Ctrl+C, but the program goes on, and
// EndAsInterrupted does nothing for it. CancelWaits(false) withdraws it once
// the waits have ended; a request from outside stays.
void CancelWaits(bool cancel);

// Ends the process as the request would have ended it uncaught: on Linux by
// the same signal, so that a calling script stops too; on Windows with the
// status of a console program stopped by Ctrl+C. Returns at once when there
// was no request.
void EndAsInterrupted();

}  // namespace KLYX::Platform
