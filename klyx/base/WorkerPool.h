#pragma once
// A pool of reusable worker threads, made on demand up to twice the processor
// count and kept until the pool is destroyed.
//
//   Worker& worker = GetIdleWorker(*workerPool);   // waits while all are busy
//   StartTask(worker, task, argument);             // the worker runs it once
//
// The worker calls ReturnWorker itself when the task is done. Destroying the
// pool waits for every running task to finish.
#include "klyx/base/Event.h"
#include "klyx/base/SpinLock.h"
#include "klyx/base/Thread.h"

#include <atomic>
#include <cstdint>
#include <deque>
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
    friend Worker& GetIdleWorker(WorkerPool& pool);
    friend void ReturnWorker(WorkerPool& pool, Worker& worker);
    friend void AddWorker(WorkerPool& pool);

    std::deque<Worker*> idle;
    std::vector<Worker*> all;
    const uint32_t maxWorkers;
    uint32_t workerCount = 0;
    SpinLock lock;
    Event workerReturned;
};

// The framework's pool: made at start-up priority -200 with twice
// processorCount workers at most, destroyed at shutdown; null outside.
extern WorkerPool* workerPool;

Worker& GetIdleWorker(WorkerPool& pool);
void StartTask(Worker& worker, TaskFunction task, void* argument);
void ReturnWorker(WorkerPool& pool, Worker& worker);
void AddWorker(WorkerPool& pool);

}  // namespace KLYX
