/*
 * Takes the lock by swapping an atomic 0 for 1, retrying until it succeeds, and frees it by
 * storing 0. Acquire and release ordering makes one holder's writes visible to the next. Repeated
 * calls on one holder do nothing.
 */
#include "klyx/base/SpinLock.h"

#include "klyx/base/SystemInfo.h"
#include "klyx/platform/Clock.h"

namespace KLYX {

SpinLockHolder::SpinLockHolder(SpinLock& lockToHold, bool acquireNow) : lock(lockToHold)
{
    if (acquireNow)
        Acquire();
}

SpinLockHolder::~SpinLockHolder()
{
    Release();
}

void SpinLockHolder::Acquire()
{
    if (held)
        return;
    const unsigned spinsBeforeYield = 64;
    int32_t expected = 0;
    unsigned spins = 0;
    while (!lock.locked.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        // A failed exchange overwrites this with the value it found, so it must be 0 again before
        // retrying.
        expected = 0;
        lock.contended.store(true, std::memory_order_relaxed);
        if (systemInfo.singleProcessor || ++spins % spinsBeforeYield == 0)
            Platform::SleepMilliseconds(0);
    }
    held = true;
}

void SpinLockHolder::Release()
{
    if (!held)
        return;
    bool wasContended = lock.contended.exchange(false, std::memory_order_relaxed);
    lock.locked.store(0, std::memory_order_release);
    if (wasContended && systemInfo.singleProcessor)
        Platform::SleepMilliseconds(0);
    held = false;
}

}  // namespace KLYX
