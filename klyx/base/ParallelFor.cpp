#include "klyx/base/ParallelFor.h"

#include "klyx/base/Event.h"
#include "klyx/base/SystemInfo.h"
#include "klyx/base/WorkerPool.h"

#include <algorithm>
#include <atomic>

namespace KLYX {

namespace {

// Set by the worker that finishes the last task of a ParallelFor. It outlives
// every call, so a worker may still be setting it after the call returned.
Event lastTaskDone;

struct ParallelForContext {
    RangeWorkItem rangeItem = nullptr;
    WorkItem item = nullptr;  // for each index of a range when there is no range item
    std::atomic<uint32_t> cursor{0};
    uint32_t count = 0;
    std::atomic<uint32_t> remaining{0};
    uintptr_t userValue = 0;
};

// At least one, whatever the system information says.
uint32_t Processors()
{
    return std::max<uint32_t>(systemInfo.processorCount, 1);
}

// Claims ranges of indices until none are left: large chunks first, then, past
// four fifths of the indices, shrinking ones so that the workers finish together.
void ClaimRanges(ParallelForContext& context)
{
    const uint32_t n = context.count;
    uint32_t chunk = std::max<uint32_t>((n / Processors()) / 4, 1);
    const uint32_t threshold = static_cast<uint32_t>(4u * n) / 5u;
    uint32_t start;
    do {
        start = context.cursor.fetch_add(chunk);
        if (start > n)
            break;
        uint32_t end = std::min(start + chunk, n);
        if (start > threshold)
            chunk = chunk / 2 + 1;
        if (context.rangeItem) {
            if (start < end)
                context.rangeItem(start, end, context.userValue);
        } else {
            for (uint32_t i = start; i < end; ++i)
                context.item(i, context.userValue);
        }
    } while (start < n);
}

// One task of a ParallelFor; the last one to finish says so.
void ClaimRangesTask(Thread&, void* argument)
{
    auto& context = *static_cast<ParallelForContext*>(argument);
    ClaimRanges(context);
    if (context.remaining.fetch_sub(1) == 1)
        lastTaskDone.Set();
}

void RunParallelFor(ParallelForContext& context)
{
    const uint32_t n = context.count;
    if (n == 0)
        return;
    if (!workerPool) {
        ClaimRanges(context);
        return;
    }
    const uint32_t tasks = std::min(n, Processors());
    context.remaining = tasks;
    uint32_t started = 0;
    for (; started < tasks; ++started) {
        Worker* worker = GetIdleWorker(*workerPool);
        if (!worker)
            break;
        StartTask(*worker, ClaimRangesTask, &context);
    }
    if (started < tasks) {
        // No worker to be had (the system refuses threads): this thread takes
        // the place of every task that found none, claiming ranges alongside
        // the workers that did start.
        context.remaining.fetch_sub(tasks - started);
        ClaimRanges(context);
    }
    // Sleep until the last task is done instead of polling, which would take
    // a processor from the workers. Reset before looking: a Set from before
    // (possibly a late one of the previous call) is then never taken for
    // this call's end, and this call's own Set cannot be missed.
    while (true) {
        lastTaskDone.Reset();
        if (context.remaining.load() == 0)
            break;
        lastTaskDone.Wait(true);
    }
}

}  // namespace

void ParallelFor(uint32_t n, WorkItem item, uintptr_t userValue)
{
    ParallelForContext context;
    context.item = item;
    context.count = n;
    context.userValue = userValue;
    RunParallelFor(context);
}

void ParallelForRanges(uint32_t n, RangeWorkItem item, uintptr_t userValue)
{
    ParallelForContext context;
    context.rangeItem = item;
    context.count = n;
    context.userValue = userValue;
    RunParallelFor(context);
}

}  // namespace KLYX
