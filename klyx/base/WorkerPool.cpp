#include "klyx/base/WorkerPool.h"

#include "klyx/base/StartupRegistry.h"
#include "klyx/base/SystemInfo.h"

#include <new>

namespace KLYX {

WorkerPool* workerPool = nullptr;

namespace {

void CreateWorkerPool()
{
    workerPool = new WorkerPool(2 * systemInfo.processorCount);
}

void DestroyWorkerPool()
{
    delete workerPool;
    workerPool = nullptr;
}

StartupRegistration registration(CreateWorkerPool, DestroyWorkerPool, StartupPriority::workerPool);

bool ShouldKeepWorking(Worker& worker)
{
    return ShouldRun(worker.thread) && !worker.quit.load(std::memory_order_acquire);
}

void WorkerLoop(Thread& thread, void* parameter)
{
    Worker& worker = *static_cast<Worker*>(parameter);
    (void)thread;
    while (true) {
        // Reset before looking: a StartTask or quit that lands after this
        // point sets the event again, so the Wait below cannot miss it, and
        // an idle worker blocks instead of spinning on a signalled event.
        worker.wake.Reset();
        // A task handed over before the pool began to quit still runs: the
        // pool's destruction waits for its worker to come back.
        if (worker.taskAssigned.exchange(false, std::memory_order_acquire)) {
            worker.task(worker.thread, worker.argument);
            ReturnWorker(worker.pool, worker);
            continue;
        }
        if (!ShouldKeepWorking(worker))
            return;
        worker.wake.Wait(true);
    }
}

// A worker with a running thread, or none when there was no memory for it or
// the system refused its thread: a worker without a thread would hold its
// tasks forever.
Worker* MakeWorker(WorkerPool& pool)
{
    Worker* worker = nullptr;
    try {
        worker = new Worker(pool);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!TryStartThread(worker->thread, WorkerLoop, worker)) {
        delete worker;
        return nullptr;
    }
    return worker;
}

}  // namespace

WorkerPool::WorkerPool(uint32_t maximum) : maxWorkers(maximum)
{
    idle.reserve(maxWorkers);
    all.reserve(maxWorkers);
}

uint32_t WorkerPool::WorkerCount()
{
    SpinLockHolder hold(lock);
    return workerCount;
}

bool AddWorker(WorkerPool& pool)
{
    SpinLockHolder hold(pool.lock);
    if (pool.workerCount >= pool.maxWorkers)
        return false;
    Worker* worker = MakeWorker(pool);
    if (!worker) {
        const auto now = std::chrono::steady_clock::now();
        const bool report = now >= pool.nextRefusalReport;
        if (report)
            pool.nextRefusalReport = now + std::chrono::seconds(1);
        // The text may wait for room in the log: not under the spin lock.
        hold.Release();
        if (report)
            ReportRefusedThread();
        return false;
    }
    pool.idle.push_back(worker);
    pool.all.push_back(worker);
    pool.workerCount += 1;
    return true;
}

Worker* GetIdleWorker(WorkerPool& pool)
{
    SpinLockHolder hold(pool.lock);
    pool.workerReturned.Reset();
    while (pool.idle.empty()) {
        const bool canGrow = pool.workerCount < pool.maxWorkers;
        hold.Release();
        const bool added = canGrow && AddWorker(pool);
        hold.Acquire();
        if (added || !pool.idle.empty())
            continue;
        // Only a worker that exists can come back. Without one, a wait would
        // never end: the caller does the work itself.
        if (pool.workerCount == 0)
            return nullptr;
        hold.Release();
        pool.workerReturned.Wait(true);
        hold.Acquire();
    }
    Worker* worker = pool.idle.front();
    pool.idle.erase(pool.idle.begin());
    worker->busy = true;
    return worker;
}

void StartTask(Worker& worker, TaskFunction task, void* argument)
{
    worker.task = task;
    worker.argument = argument;
    worker.taskAssigned.store(true, std::memory_order_release);
    worker.wake.Set();
}

void ReturnWorker(WorkerPool& pool, Worker& worker)
{
    SpinLockHolder hold(pool.lock);
    worker.busy = false;
    pool.idle.push_back(&worker);
    pool.workerReturned.Set();
}

WorkerPool::~WorkerPool()
{
    {
        SpinLockHolder hold(lock);
        if (all.size() == idle.size())
            workerReturned.Set();
        else
            workerReturned.Reset();
        for (Worker* worker : all) {
            if (worker->thread.record)
                worker->thread.record->stopRequested.store(true, std::memory_order_release);
            worker->quit.store(true, std::memory_order_release);
            worker->wake.Set();
        }
    }

    // Busy workers finish their task and return before they notice the quit.
    while (true) {
        workerReturned.Wait(true);
        SpinLockHolder hold(lock);
        if (all.size() == idle.size())
            break;
    }

    SpinLockHolder hold(lock);
    for (Worker* worker : all) {
        DestroyThread(worker->thread);
        delete worker;
    }
    all.clear();
    idle.clear();
}

}  // namespace KLYX
