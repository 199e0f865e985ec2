#pragma once
// A blocking lock over the system's critical section; the owning thread may
// enter it again.
//
// Threads: any thread. A holder is used by the thread that made it only: the
// system lock must be left by the thread that entered it.
#include "klyx/platform/Threading.h"

namespace KLYX {

class MutexLock {
public:
    MutexLock() = default;
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    friend class MutexLockHolder;
    Platform::OsMutex mutex;
};

// Enters the lock when made and leaves it, if held, when destroyed.
class MutexLockHolder {
public:
    explicit MutexLockHolder(MutexLock& lock) : lock(lock) { lock.mutex.Enter(); }
    ~MutexLockHolder() { Release(); }
    MutexLockHolder(const MutexLockHolder&) = delete;
    MutexLockHolder& operator=(const MutexLockHolder&) = delete;

    void Release()
    {
        if (held) {
            held = false;
            lock.mutex.Leave();
        }
    }

private:
    MutexLock& lock;
    bool held = true;
};

}  // namespace KLYX
