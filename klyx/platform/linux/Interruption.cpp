#include "klyx/platform/Interruption.h"

#include "klyx/platform/linux/InterruptionSignals.h"

#include <atomic>
#include <csignal>

namespace KLYX::Platform {

namespace {

// The signal that asked the program to end, 0 while none has.
std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
std::atomic<bool> waitsCancelled{false};

extern "C" void NoteSignal(int signal)
{
    caughtSignal = signal;
}

}  // namespace

void CatchInterruptions()
{
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART a console read or a connect that the signal cuts
    // short fails with EINTR instead of waiting on. SA_RESETHAND lets the
    // next signal of the same kind end the process at once.
    action.sa_flags = SA_RESETHAND;
    for (int signal : interruptionSignals) {
        // A signal ignored from the start stays ignored: nohup, or a script
        // that runs the program in the background, asked for that.
        struct sigaction inherited {};
        if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

bool Interrupted()
{
    return caughtSignal != 0 || waitsCancelled;
}

void CancelWaits(bool cancel)
{
    waitsCancelled = cancel;
}

void EndAsInterrupted()
{
    const int signal = caughtSignal;
    if (signal == 0)
        return;
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
}

}  // namespace KLYX::Platform
