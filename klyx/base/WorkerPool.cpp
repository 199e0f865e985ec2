#include "klyx/base/WorkerPool.h"

#include "klyx/base/StartupRegistry.h"
#include "klyx/base/SystemInfo.h"
#include "klyx/platform/Clock.h"

namespace KLYX {

WorkerPool* workerPool = nullptr;

namespace {

void CreateWorkerPool()
{
    workerPool = new WorkerPool(2 * processorCount);
}

void DestroyWorkerPool()
{
    delete workerPool;
    workerPool = nullptr;
}

StartupRegistration registration(CreateWorkerPool, DestroyWorkerPool, -200);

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

}  // namespace

WorkerPool::WorkerPool(uint32_t maximum) : maxWorkers(maximum) {}

uint32_t WorkerPool::WorkerCount()
{
    SpinLockHolder hold(lock);
    return workerCount;
}

void AddWorker(WorkerPool& pool)
{
    SpinLockHolder hold(pool.lock);
    if (pool.workerCount >= pool.maxWorkers)
        return;
    auto* worker = new Worker(pool);
    StartThread(worker->thread, WorkerLoop, worker);
    if (!worker->thread.record) {
        // A worker without a thread would hold its tasks forever.
        delete worker;
        return;
    }
    pool.idle.push_back(worker);
    pool.all.push_back(worker);
    pool.workerCount += 1;
}

Worker& GetIdleWorker(WorkerPool& pool)
{
    SpinLockHolder hold(pool.lock);
    pool.workerReturned.Reset();
    while (pool.idle.empty()) {
        bool canGrow = pool.workerCount < pool.maxWorkers;
        hold.Release();
        uint32_t countBefore = pool.WorkerCount();
        if (canGrow)
            AddWorker(pool);
        uint32_t countAfter = pool.WorkerCount();
        if (countAfter == countBefore) {
            // Full, or the system refused a thread: wait for a busy worker,
            // or, with none at all, try again shortly.
            if (countAfter > 0)
                pool.workerReturned.Wait(true);
            else
                Platform::SleepMilliseconds(10);
        }
        hold.Acquire();
    }
    Worker* worker = pool.idle.front();
    pool.idle.pop_front();
    worker->busy = true;
    return *worker;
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
