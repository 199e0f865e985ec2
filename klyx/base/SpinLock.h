#pragma once
// A lock for short critical sections. It spins on a multi-processor machine
// and yields the time slice on a single-processor one. Unfair.
// Even with several processors, a waiter yields once every 64 turns: the
// worker pool runs more threads than there are processors, and a holder that
// lost its processor would otherwise be kept from it by spinners for a whole
// time slice.
//
// Threads: any thread; a holder is used by one thread. Not re-entrant: a
// thread that takes a lock it already holds spins for ever.
#include <atomic>
#include <cstdint>

namespace KLYX {

class SpinLock {
public:
    SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

private:
    friend class SpinLockHolder;
    std::atomic<int32_t> locked{0};
    std::atomic<bool> contended{false};
};

// Takes the lock when made (unless told not to) and releases it, if held, when
// destroyed.
class SpinLockHolder {
public:
    explicit SpinLockHolder(SpinLock& lock, bool acquireNow = true);
    ~SpinLockHolder();
    SpinLockHolder(const SpinLockHolder&) = delete;
    SpinLockHolder& operator=(const SpinLockHolder&) = delete;

    void Acquire();
    void Release();

private:
    SpinLock& lock;
    bool held = false;
};

}  // namespace KLYX
