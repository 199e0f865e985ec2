#pragma once
// Operating-system threads and synchronisation objects.
//
// Threads: any thread.

namespace KLYX::Platform {

// A mutual-exclusion lock that the owning thread may enter again (recursive),
// as a Windows critical section is.
class OsMutex {
public:
    OsMutex();
    ~OsMutex();
    OsMutex(const OsMutex&) = delete;
    OsMutex& operator=(const OsMutex&) = delete;

    void Enter();
    void Leave();

private:
    struct Impl;
    Impl* impl;
};

// A manual-reset event, created in the signalled state: Wait returns while it
// is signalled and blocks without time limit while it is not. Set releases
// every thread that is waiting at that moment, even when a Reset follows
// before they have run.
class OsEvent {
public:
    OsEvent();
    ~OsEvent();
    OsEvent(const OsEvent&) = delete;
    OsEvent& operator=(const OsEvent&) = delete;

    void Set();
    void Reset();
    void Wait();

private:
    struct Impl;
    Impl* impl;
};

using ThreadRoutine = void (*)(void* argument);

// Starts a thread with the default stack size that runs routine(argument) and
// then ends; nobody joins it. False when the system refused the thread.
bool StartDetachedThread(ThreadRoutine routine, void* argument);

}  // namespace KLYX::Platform
