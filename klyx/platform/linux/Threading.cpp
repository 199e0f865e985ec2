#include "klyx/platform/Threading.h"

#include "klyx/platform/ThreadStart.h"
#include "klyx/platform/linux/InterruptionSignals.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>

namespace KLYX::Platform {

struct OsMutex::Impl {
    std::recursive_mutex mutex;
};

OsMutex::OsMutex() : impl(new Impl) {}
OsMutex::~OsMutex() { delete impl; }
void OsMutex::Enter() { impl->mutex.lock(); }
void OsMutex::Leave() { impl->mutex.unlock(); }

struct OsEvent::Impl {
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = true;
    // Counts the Sets. A waiter also leaves when it has seen a Set happen,
    // even if a Reset came before it could run: a manual-reset event releases
    // every thread that was waiting when it was set.
    uint64_t generation = 0;
};

OsEvent::OsEvent() : impl(new Impl) {}
OsEvent::~OsEvent() { delete impl; }

void OsEvent::Set()
{
    {
        std::lock_guard<std::mutex> hold(impl->mutex);
        impl->signalled = true;
        impl->generation += 1;
    }
    impl->changed.notify_all();
}

void OsEvent::Reset()
{
    std::lock_guard<std::mutex> hold(impl->mutex);
    impl->signalled = false;
}

void OsEvent::Wait()
{
    std::unique_lock<std::mutex> hold(impl->mutex);
    const uint64_t arrival = impl->generation;
    impl->changed.wait(hold, [&] { return impl->signalled || impl->generation != arrival; });
}

namespace {

void* RunThread(void* start)
{
    RunThreadStart(start);
    return nullptr;
}

}  // namespace

bool LaunchDetachedThread(void* start)
{
    pthread_t thread;
    // The framework's threads leave Ctrl+C and its kin to the main thread.
    InterruptionSignalsBlocked inherited;
    if (pthread_create(&thread, nullptr, RunThread, start) != 0)
        return false;
    pthread_detach(thread);
    return true;
}

}  // namespace KLYX::Platform
