#pragma once
// A counted event over a manual-reset system event, created signalled.
//  - Set: counts one signal and signals.
//  - Reset: unsignals; from now on Wait consumes counted signals.
//  - Wait(autoReset): while not reset it returns at once (clearing the count)
//    and the event stays signalled; after a Reset it consumes a counted signal
//    or blocks for the next Set, and with autoReset it resets again on waking.
// Wait has no time limit and never fails.
//
// Threads: any thread may call any operation, several at once (one spin lock).
#include "klyx/base/SpinLock.h"
#include "klyx/platform/Threading.h"

#include <cstdint>

namespace KLYX {

class Event {
public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool Wait(bool autoReset);

private:
    int32_t count = 0;
    bool reset = false;
    SpinLock lock;
    Platform::OsEvent osEvent;
};

}  // namespace KLYX
