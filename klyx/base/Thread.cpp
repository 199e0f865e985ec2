/*
 * Runs a body on a detached system thread and stops it through two atomic flags in a heap record
 * that owner and thread share. TryStartThread hands the record to the launcher, and
 * RunThreadRecord clears running once the body returns. DestroyThread requests the stop and polls
 * that flag, since a detached thread cannot be joined.
 */
#include "klyx/base/Thread.h"
#include "klyx/base/ThreadInternal.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/platform/Clock.h"
#include "klyx/platform/Threading.h"

#include <new>

namespace KLYX {

namespace {

std::atomic<ThreadLauncher> launcher{&Platform::StartDetachedThread};

void RunThreadRecord(void* argument)
{
    auto* record = static_cast<ThreadRecord*>(argument);
    record->body(*record->handle, record->parameter);
    // The last touch of the record: DestroyThread may free it from now on.
    record->running.store(false, std::memory_order_release);
}

}  // namespace

ThreadLauncher ReplaceThreadLauncherForTests(ThreadLauncher replacement)
{
    return launcher.exchange(replacement);
}

bool TryStartThread(Thread& thread, ThreadFunction body, void* parameter)
{
    // Lack of memory becomes a false return here instead of an exception.
    auto* record = new (std::nothrow) ThreadRecord;
    if (!record) {
        thread.record = nullptr;
        return false;
    }
    record->handle = &thread;
    record->body = body;
    record->parameter = parameter;
    // Set before the thread starts: its body may look at it at once.
    thread.record = record;
    // After a refusal no thread holds the record, so it is freed here.
    if (!launcher.load()(RunThreadRecord, record)) {
        thread.record = nullptr;
        delete record;
        return false;
    }
    return true;
}

void ReportRefusedThread()
{
    LogError("Win32 CreateThread failed... grah.\n");
}

Thread& StartThread(Thread& thread, ThreadFunction body, void* parameter)
{
    if (!TryStartThread(thread, body, parameter))
        ReportRefusedThread();
    return thread;
}

void DestroyThread(Thread& thread)
{
    ThreadRecord* record = thread.record;
    if (!record)
        return;
    record->stopRequested.store(true, std::memory_order_release);
    // The acquire pairs with the release store in RunThreadRecord, so the body's writes are
    // visible before the record is freed. Because running starts out true, a thread that has not
    // begun yet is waited for too.
    while (record->running.load(std::memory_order_acquire))
        Platform::SleepMilliseconds(10);
    thread.record = nullptr;
    delete record;
}

bool ShouldRun(const Thread& thread)
{
    const ThreadRecord* record = thread.record;
    return record && !record->stopRequested.load(std::memory_order_acquire);
}

}  // namespace KLYX
