#pragma once
// Helpers for tests that use real threads: bounded waits, a thread that is
// always joined, a gate that holds threads back, a router output that records
// what reaches it, and stand-ins for the error log and the thread launcher.
//
// Every wait is bounded, so a fault shows as a failed expectation instead of a
// hung run. The limits are generous: they are only reached when something is
// wrong, never in a passing run.
#include "klyx/base/ErrorLog.h"
#include "klyx/base/Router.h"
#include "klyx/base/StartupRegistry.h"
#include "klyx/base/SystemInfo.h"
#include "klyx/base/Thread.h"
#include "klyx/base/ThreadInternal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace TestSupport {

using namespace std::chrono_literals;

// The longest any test waits for something that should happen.
constexpr std::chrono::milliseconds deadline = 10s;
// How long a call is watched before it counts as blocked.
constexpr std::chrono::milliseconds blockedFor = 150ms;

// How many times `piece` occurs in `text`, overlapping ones included.
inline size_t Occurrences(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// Polls until the condition holds or the limit passes; true when it held.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = deadline)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Runs a function on a std::thread of its own and joins it when destroyed.
class Runner {
public:
    explicit Runner(std::function<void()> body)
        : thread([this, body = std::move(body)] {
              body();
              finished.store(true);
          })
    {
    }
    ~Runner() { Join(); }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    bool Finished() const { return finished.load(); }
    bool FinishesWithin(std::chrono::milliseconds limit = deadline)
    {
        return WaitUntil([this] { return Finished(); }, limit);
    }
    // True when the function has still not returned after blockedFor.
    bool StaysBlocked()
    {
        std::this_thread::sleep_for(blockedFor);
        return !Finished();
    }

    // A thread still stuck long after every bounded wait has given up would
    // never join: the test program stops with a message instead of hanging.
    void Join()
    {
        if (!thread.joinable())
            return;
        if (!FinishesWithin(3 * deadline)) {
            std::fprintf(stderr, "A test thread is stuck; stopping the test program.\n");
            std::fflush(stderr);
            std::abort();
        }
        thread.join();
    }

private:
    std::atomic<bool> finished{false};
    std::thread thread;
};

// Holds back the threads that call Wait until Open, for at most the deadline.
class Gate {
public:
    // Counts the caller as arrived; false when the gate stayed closed.
    bool Wait()
    {
        std::unique_lock<std::mutex> hold(mutex);
        arrived += 1;
        changed.notify_all();
        return changed.wait_for(hold, deadline, [this] { return open; });
    }

    void Open()
    {
        std::lock_guard<std::mutex> hold(mutex);
        open = true;
        changed.notify_all();
    }

    // Waits until at least count threads have called Wait.
    bool WaitForArrivals(int count)
    {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, deadline, [&] { return arrived >= count; });
    }

    int Arrived()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return arrived;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    bool open = false;
};

// A router output that records every Output call: the bytes, their length and
// the thread that made the call. Destroying it delivers what its channels still
// hold before it detaches, as the framework's own outputs do.
class CaptureOutput : public KLYX::RouterOutput {
public:
    struct Call {
        int32_t length;
        std::thread::id thread;
    };

    explicit CaptureOutput(bool isBuffered = true) { buffered = isBuffered; }
    ~CaptureOutput() override
    {
        RouterOutput::Flush();
        DetachFromAllInputs();
    }

    void Output(const char* data, int32_t length) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        text.append(data, static_cast<size_t>(length));
        calls.push_back({length, std::this_thread::get_id()});
    }

    std::string Text()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return text;
    }

    size_t Size()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return text.size();
    }

    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return calls;
    }

private:
    std::mutex mutex;
    std::string text;
    std::vector<Call> calls;
};

// Points KLYX::ErrorLog at a channel of its own while it exists; messages reach
// Text() in the writer's thread. Only for stretches in which no other thread
// writes to the error log.
class ErrorLogCapture {
public:
    ErrorLogCapture() : previous(KLYX::ErrorLog)
    {
        channel.AddOutput(&output);
        KLYX::ErrorLog = &channel;
    }
    ~ErrorLogCapture() { KLYX::ErrorLog = previous; }
    ErrorLogCapture(const ErrorLogCapture&) = delete;
    ErrorLogCapture& operator=(const ErrorLogCapture&) = delete;

    std::string Text() { return output.Text(); }

private:
    KLYX::RouterInput* previous;
    CaptureOutput output{false};
    KLYX::RouterInput channel;
};

// A thread launcher standing for a system that refuses every new thread.
inline bool RefuseThread(void (*)(void*), void*)
{
    return false;
}

// Makes the system refuse new framework threads while it exists.
class RefusedThreads {
public:
    RefusedThreads() : previous(KLYX::ReplaceThreadLauncherForTests(RefuseThread)) {}
    ~RefusedThreads() { Restore(); }
    RefusedThreads(const RefusedThreads&) = delete;
    RefusedThreads& operator=(const RefusedThreads&) = delete;

    void Restore()
    {
        if (previous) {
            KLYX::ReplaceThreadLauncherForTests(previous);
            previous = nullptr;
        }
    }

private:
    KLYX::ThreadLauncher previous;
};

// Runs the framework's start-up while it exists and its shutdown at the end.
class FrameworkRunning {
public:
    FrameworkRunning() { KLYX::FrameworkInit(); }
    ~FrameworkRunning() { Shutdown(); }
    FrameworkRunning(const FrameworkRunning&) = delete;
    FrameworkRunning& operator=(const FrameworkRunning&) = delete;

    void Shutdown()
    {
        if (running) {
            running = false;
            KLYX::FrameworkShutdown();
        }
    }

private:
    bool running = true;
};

// Runs the framework, and with it the worker pool, while it exists. A test
// may change processorCount meanwhile: the framework shuts down with the count
// it started with, and the count from before start-up is put back.
class PoolRunning {
public:
    PoolRunning() : countBefore(KLYX::systemInfo.processorCount)
    {
        KLYX::FrameworkInit();
        countRunning = KLYX::systemInfo.processorCount;
    }
    ~PoolRunning()
    {
        KLYX::systemInfo.processorCount = countRunning;
        KLYX::FrameworkShutdown();
        KLYX::systemInfo.processorCount = countBefore;
    }
    PoolRunning(const PoolRunning&) = delete;
    PoolRunning& operator=(const PoolRunning&) = delete;

private:
    const uint32_t countBefore;
    uint32_t countRunning = 0;
};

}  // namespace TestSupport
