#pragma once
// Threads that their owner can ask to stop.
//
// The owner keeps a Thread handle object. StartThread makes it refer to a
// record while the thread exists; DestroyThread sets stopRequested, waits until
// the body has returned and frees the record. A body keeps running while
// ShouldRun(thread) is true and must notice a stop request promptly.
//
// Threads: a handle is started and destroyed by one owner thread, never by its
// own body (DestroyThread would wait for itself); ShouldRun from the body or
// the owner; ReportRefusedThread from any thread.
#include <atomic>
#include <cstdint>

namespace KLYX {

class Thread;
using ThreadFunction = void (*)(Thread& thread, void* parameter);

struct ThreadRecord {
    Thread* handle;
    ThreadFunction body;
    void* parameter;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> running{true};
};

class Thread {
public:
    Thread() = default;
    ~Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // The record while the thread exists; null when starting it failed.
    ThreadRecord* record = nullptr;
};

// Starts body(thread, parameter) on a new thread. On failure writes
// "Win32 CreateThread failed... grah.\n" to ErrorLog and leaves thread
// referring to nothing. Returns thread.
Thread& StartThread(Thread& thread, ThreadFunction body, void* parameter);

// As StartThread, but silent: false, with thread referring to nothing, when
// the system refused the thread or there was no memory for its record. For
// callers that retry and report the refusal (ReportRefusedThread) sparingly.
bool TryStartThread(Thread& thread, ThreadFunction body, void* parameter);

// Writes the text of a refused thread to ErrorLog.
void ReportRefusedThread();

// Asks the thread to stop, waits for its body to return and frees the record.
// Does nothing when the handle refers to nothing.
void DestroyThread(Thread& thread);

// True while the handle refers to a record whose stop has not been requested.
bool ShouldRun(const Thread& thread);

}  // namespace KLYX
