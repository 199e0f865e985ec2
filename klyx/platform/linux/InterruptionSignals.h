#pragma once
// The signals that ask the program to end: Ctrl+C, a termination request, and
// the terminal going away.
#include <csignal>
#include <pthread.h>

namespace KLYX::Platform {

constexpr int interruptionSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Blocks them in the calling thread while it lives, so that a thread started
// meanwhile inherits the block: the signals then reach the main thread, whose
// console read or connect they cut short.
class InterruptionSignalsBlocked {
public:
    InterruptionSignalsBlocked()
    {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int signal : interruptionSignals)
            sigaddset(&blocked, signal);
        pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    }
    ~InterruptionSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    InterruptionSignalsBlocked(const InterruptionSignalsBlocked&) = delete;
    InterruptionSignalsBlocked& operator=(const InterruptionSignalsBlocked&) = delete;

private:
    sigset_t previous;
};

}  // namespace KLYX::Platform
