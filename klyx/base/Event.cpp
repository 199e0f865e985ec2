#include "klyx/base/Event.h"

namespace KLYX {

void Event::Set()
{
    SpinLockHolder hold(lock);
    count += 1;
    reset = false;
    osEvent.Set();
}

void Event::Reset()
{
    SpinLockHolder hold(lock);
    reset = true;
    osEvent.Reset();
}

bool Event::Wait(bool autoReset)
{
    SpinLockHolder hold(lock);
    if (!reset) {
        count = 0;
        return true;
    }
    if (count > 0) {
        count -= 1;
        return true;
    }
    hold.Release();
    osEvent.Wait();
    hold.Acquire();
    if (autoReset) {
        reset = true;
        osEvent.Reset();
    }
    // Threads released together by one Set share its one signal: the count
    // stays at zero rather than owing signals, which would swallow the Sets
    // of a later round.
    if (count > 0)
        count -= 1;
    return true;
}

}  // namespace KLYX
