#pragma once
// A pool of reusable worker threads, made on demand up to twice the processor
// count and kept until the pool is destroyed.
//
//   if (Worker* worker = GetIdleWorker(*workerPool))  // waits while all are busy
//       StartTask(*worker, task, argument);           // the worker runs it once
//   else
//       task(...);                                    // no worker to be had
//
// The worker calls ReturnWorker itself when the task is done. Destroying the
// pool waits for every running task to finish.
//
// Threads: GetIdleWorker, AddWorker and WorkerCount from any thread; StartTask
// or ReturnWorker by the thread that got the worker. A task that waits for a
// worker of its own pool may wait for ever.
#include "klyx/base/Event.h"
#include "klyx/base/SpinLock.h"
#include "klyx/base/Thread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

namespace KLYX {

using TaskFunction = void (*)(Thread& thread, void* argument);

class WorkerPool;

struct Worker {
    WorkerPool& pool;
    Thread thread;
    TaskFunction task = nullptr;
    void* argument = nullptr;
    // Published by StartTask after task and argument are stored; taken by the
    // worker before it runs them, so a task runs once and never half-stored.
    std::atomic<bool> taskAssigned{false};
    Event wake;
    std::atomic<bool> quit{false};
    bool busy = false;  // under the pool lock: taken from idle, owes a ReturnWorker

    explicit Worker(WorkerPool& owner) : pool(owner) {}
};

class WorkerPool {
public:
    explicit WorkerPool(uint32_t maxWorkers);
    ~WorkerPool();  // waits for running tasks, then ends and frees every worker
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    uint32_t MaxWorkers() const { return maxWorkers; }
    uint32_t WorkerCount();

private:
    friend Worker* GetIdleWorker(WorkerPool& pool);
    friend void ReturnWorker(WorkerPool& pool, Worker& worker);
    friend bool AddWorker(WorkerPool& pool);

    // Both have room for maxWorkers from the start, so that a worker coming
    // back never needs memory.
    std::vector<Worker*> idle;  // taken from the front, returned to the back
    std::vector<Worker*> all;
    const uint32_t maxWorkers;
    uint32_t workerCount = 0;
    SpinLock lock;
    Event workerReturned;
    // A system that refuses threads is asked again at every chance, but said
    // so at most once a second.
    std::chrono::steady_clock::time_point nextRefusalReport = std::chrono::steady_clock::time_point::min();
};

// The framework's pool: made at start-up priority -200 with twice
// systemInfo.processorCount workers at most, destroyed at shutdown; null outside.
extern WorkerPool* workerPool;

// An idle worker, marked busy; the caller owes it a StartTask (or a
// ReturnWorker). Makes a new worker when none is idle and the pool may grow;
// waits for a busy one to come back when it may not, or when the system
// refuses the new worker's thread. None when no worker exists and none can be
// made: nothing would ever come back, and the caller does the work itself.
Worker* GetIdleWorker(WorkerPool& pool);
void StartTask(Worker& worker, TaskFunction task, void* argument);
void ReturnWorker(WorkerPool& pool, Worker& worker);
// Adds an idle worker if the pool may grow; false when it may not, or when the
// system refused the worker's thread (reported at most once a second).
bool AddWorker(WorkerPool& pool);

}  // namespace KLYX
