#include "klyx/platform/Interruption.h"

#include <windows.h>

#include <atomic>

namespace KLYX::Platform {

namespace {

// What a console program stopped by Ctrl+C ends with (STATUS_CONTROL_C_EXIT).
constexpr UINT interruptedExitCode = 0xC000013A;

std::atomic<bool> interrupted{false};
std::atomic<bool> waitsCancelled{false};
// The main thread, whose blocking console read a request cuts short.
HANDLE mainThread = nullptr;

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI NoteControlEvent(DWORD event)
{
    // The second request goes on to the system's handler, which ends the
    // process at once.
    if (interrupted.exchange(true))
        return FALSE;
    if (mainThread)
        CancelSynchronousIo(mainThread);
    switch (event) {
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The system ends the process as soon as this returns, so it waits
        // here while the main thread cleans up and ends the process itself
        // (or the system loses patience after a few seconds).
        Sleep(INFINITE);
        return TRUE;
    default:
        return TRUE;
    }
}

}  // namespace

void CatchInterruptions()
{
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(NoteControlEvent, TRUE);
}

bool Interrupted()
{
    return interrupted || waitsCancelled;
}

void CancelWaits(bool cancel)
{
    waitsCancelled = cancel;
}

void EndAsInterrupted()
{
    if (interrupted)
        ExitProcess(interruptedExitCode);
}

}  // namespace KLYX::Platform
