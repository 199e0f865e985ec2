#include "klyx/platform/Threading.h"

#include <windows.h>

#include <new>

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

struct ThreadStart {
    ThreadRoutine routine;
    void* argument;
};

DWORD WINAPI RunThread(LPVOID start)
{
    ThreadStart copy = *static_cast<ThreadStart*>(start);
    delete static_cast<ThreadStart*>(start);
    copy.routine(copy.argument);
    return 0;
}

}  // namespace

bool StartDetachedThread(ThreadRoutine routine, void* argument)
{
    // Without memory for the start record the thread is as good as refused.
    auto* start = new (std::nothrow) ThreadStart{routine, argument};
    if (!start)
        return false;
    HANDLE thread = CreateThread(nullptr, 0, RunThread, start, 0, nullptr);
    if (!thread) {
        delete start;
        return false;
    }
    // Nobody waits on the handle; the thread runs on without it.
    CloseHandle(thread);
    return true;
}

}  // namespace KLYX::Platform
