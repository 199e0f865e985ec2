/*
 * Puts critical sections, events and thread creation behind types that keep their Win32 parts in
 * an Impl, which the wrapper owns from its constructor to its destructor.
 */
#include "klyx/platform/Threading.h"

#include "klyx/platform/ThreadStart.h"

#include <windows.h>

namespace KLYX::Platform {

struct OsMutex::Impl {
    CRITICAL_SECTION section;
};

OsMutex::OsMutex() : impl(new Impl)
{
    InitializeCriticalSection(&impl->section);
}

OsMutex::~OsMutex()
{
    DeleteCriticalSection(&impl->section);
    delete impl;
}

void OsMutex::Enter() { EnterCriticalSection(&impl->section); }
void OsMutex::Leave() { LeaveCriticalSection(&impl->section); }

struct OsEvent::Impl {
    HANDLE handle;
};

OsEvent::OsEvent() : impl(new Impl)
{
    // Manual reset and set from the start: Wait returns at once until Reset is called, and a Set
    // lets all waiters through until the next Reset.
    impl->handle = CreateEventA(nullptr, TRUE, TRUE, nullptr);
}

OsEvent::~OsEvent()
{
    if (impl->handle)
        CloseHandle(impl->handle);
    delete impl;
}

void OsEvent::Set() { SetEvent(impl->handle); }
void OsEvent::Reset() { ResetEvent(impl->handle); }
void OsEvent::Wait() { WaitForSingleObject(impl->handle, INFINITE); }

namespace {

DWORD WINAPI RunThread(LPVOID start)
{
    RunThreadStart(start);
    return 0;
}

}  // namespace

bool LaunchDetachedThread(void* start)
{
    // On success start is handed to the new thread, which may run before this call returns; on
    // failure nothing has used it.
    HANDLE thread = CreateThread(nullptr, 0, RunThread, start, 0, nullptr);
    if (!thread)
        return false;
    // Nobody waits on the handle; the thread runs on without it.
    CloseHandle(thread);
    return true;
}

}  // namespace KLYX::Platform
