#include "klyx/base/WorkerPool.h"

#include "klyx/base/SystemInfo.h"

#include "base/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

using KLYX::AddWorker;
using KLYX::GetIdleWorker;
using KLYX::ReturnWorker;
using KLYX::StartTask;
using KLYX::Thread;
using KLYX::Worker;
using KLYX::WorkerPool;
using TestSupport::Gate;
using TestSupport::RefusedThreads;
using TestSupport::Runner;
using TestSupport::WaitUntil;

namespace {

// A task that reports where it runs and then waits for its gate to open.
struct GatedTask {
    Gate gate;
    std::atomic<int> runs{0};
    std::atomic<bool> finished{false};
    std::atomic<Thread*> thread{nullptr};
    std::atomic<bool> onCallersThread{false};
    std::thread::id caller = std::this_thread::get_id();
};

void RunGatedTask(Thread& thread, void* argument)
{
    auto& task = *static_cast<GatedTask*>(argument);
    task.thread = &thread;
    task.onCallersThread = std::this_thread::get_id() == task.caller;
    task.runs += 1;
    task.gate.Wait();
    task.finished = true;
}

void CountTask(Thread&, void* argument)
{
    static_cast<std::atomic<int>*>(argument)->fetch_add(1);
}

// Owns the gated tasks and the pool; whatever a test leaves running is let go
// before the pool is destroyed, so a failed expectation cannot hang the run.
class WorkerPoolTests : public testing::Test {
protected:
    void TearDown() override
    {
        for (GatedTask& task : tasks)
            task.gate.Open();
        pool.reset();
    }

    std::array<GatedTask, 5> tasks;
    std::unique_ptr<WorkerPool> pool;
};

}  // namespace

TEST_F(WorkerPoolTests, MakesWorkersOnlyWhenNoIdleWorkerExists)
{
    pool = std::make_unique<WorkerPool>(8);
    EXPECT_EQ(pool->MaxWorkers(), 8u);
    EXPECT_EQ(pool->WorkerCount(), 0u);

    Worker& first = GetIdleWorker(*pool);
    EXPECT_EQ(pool->WorkerCount(), 1u);
    Worker& second = GetIdleWorker(*pool);
    EXPECT_EQ(pool->WorkerCount(), 2u);
    EXPECT_NE(&first, &second);

    ReturnWorker(*pool, first);
    Worker& again = GetIdleWorker(*pool);
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(pool->WorkerCount(), 2u);

    // Handed back without a task, neither worker runs anything.
    ReturnWorker(*pool, again);
    ReturnWorker(*pool, second);
}

TEST_F(WorkerPoolTests, TaskRunsOnceOnItsWorkerWhichThenReturnsItself)
{
    pool = std::make_unique<WorkerPool>(1);
    GatedTask& task = tasks[0];
    Worker& worker = GetIdleWorker(*pool);
    StartTask(worker, RunGatedTask, &task);
    ASSERT_TRUE(WaitUntil([&] { return task.runs.load() == 1; }));
    EXPECT_EQ(task.thread.load(), &worker.thread);
    EXPECT_FALSE(task.onCallersThread.load());

    // The only worker is busy: the next caller waits for it to come back.
    Worker* next = nullptr;
    Runner getter([&] { next = &GetIdleWorker(*pool); });
    EXPECT_TRUE(getter.StaysBlocked());
    task.gate.Open();
    EXPECT_TRUE(getter.FinishesWithin());
    getter.Join();
    ASSERT_EQ(next, &worker);
    EXPECT_EQ(pool->WorkerCount(), 1u);
    EXPECT_TRUE(task.finished.load());

    std::atomic<int> counter{0};
    StartTask(*next, CountTask, &counter);
    EXPECT_TRUE(WaitUntil([&] { return counter.load() == 1; }));
    pool.reset();
    EXPECT_EQ(counter.load(), 1);
    EXPECT_EQ(task.runs.load(), 1);
}

// Every task increments a counter of its own: a task that ran twice, never, or
// with another task's argument leaves a counter other than 1.
TEST_F(WorkerPoolTests, ManyTasksFromSeveralThreadsEachRunExactlyOnce)
{
    const int taskCount = 240;
    for (int submitters : {1, 3}) {
        SCOPED_TRACE(submitters);
        pool = std::make_unique<WorkerPool>(4);
        std::vector<std::atomic<int>> counters(taskCount);
        {
            std::vector<std::unique_ptr<Runner>> threads;
            for (int s = 0; s < submitters; ++s) {
                threads.push_back(std::make_unique<Runner>([&, s] {
                    for (int i = s; i < taskCount; i += submitters)
                        StartTask(GetIdleWorker(*pool), CountTask, &counters[i]);
                }));
            }
        }
        EXPECT_LE(pool->WorkerCount(), 4u);
        EXPECT_GE(pool->WorkerCount(), 1u);

        // Destroying the pool waits for the tasks still running.
        pool.reset();
        int wrong = 0;
        for (int i = 0; i < taskCount; ++i) {
            if (counters[i].load() != 1) {
                ADD_FAILURE() << "task " << i << " ran " << counters[i].load() << " times";
                if (++wrong == 5)
                    break;
            }
        }
    }
}

TEST_F(WorkerPoolTests, AtMostMaxWorkersExistAndAFurtherCallerWaitsForOneToReturn)
{
    pool = std::make_unique<WorkerPool>(4);
    std::array<Worker*, 4> busy{};
    for (size_t i = 0; i < busy.size(); ++i) {
        busy[i] = &GetIdleWorker(*pool);
        StartTask(*busy[i], RunGatedTask, &tasks[i]);
    }
    EXPECT_EQ(pool->WorkerCount(), 4u);
    for (size_t i = 0; i < busy.size(); ++i)
        EXPECT_TRUE(WaitUntil([&] { return tasks[i].runs.load() == 1; }));

    Worker* fifth = nullptr;
    Runner getter([&] { fifth = &GetIdleWorker(*pool); });
    EXPECT_TRUE(getter.StaysBlocked());
    EXPECT_EQ(pool->WorkerCount(), 4u);

    tasks[2].gate.Open();
    EXPECT_TRUE(getter.FinishesWithin());
    getter.Join();
    EXPECT_EQ(fifth, busy[2]);
    EXPECT_EQ(pool->WorkerCount(), 4u);
    if (fifth)
        StartTask(*fifth, RunGatedTask, &tasks[4]);
}

TEST_F(WorkerPoolTests, DestroyingThePoolWaitsForARunningTask)
{
    pool = std::make_unique<WorkerPool>(2);
    GatedTask& task = tasks[0];
    Worker& running = GetIdleWorker(*pool);
    Worker& idle = GetIdleWorker(*pool);
    ReturnWorker(*pool, idle);
    StartTask(running, RunGatedTask, &task);
    ASSERT_TRUE(WaitUntil([&] { return task.runs.load() == 1; }));

    Runner destroyer([&] { pool.reset(); });
    EXPECT_TRUE(destroyer.StaysBlocked());
    EXPECT_FALSE(task.finished.load());

    task.gate.Open();
    EXPECT_TRUE(destroyer.FinishesWithin());
    destroyer.Join();
    EXPECT_TRUE(task.finished.load());
    EXPECT_EQ(task.runs.load(), 1);
}

TEST_F(WorkerPoolTests, DestroyingAPoolWithNothingRunningReturns)
{
    struct Case {
        const char* name;
        int idleWorkers;
    };
    const Case cases[] = {{"no workers", 0}, {"idle workers", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pool = std::make_unique<WorkerPool>(4);
        std::vector<Worker*> taken;
        for (int i = 0; i < c.idleWorkers; ++i)
            taken.push_back(&GetIdleWorker(*pool));
        for (Worker* worker : taken)
            ReturnWorker(*pool, *worker);
        EXPECT_EQ(pool->WorkerCount(), static_cast<uint32_t>(c.idleWorkers));

        Runner destroyer([&] { pool.reset(); });
        EXPECT_TRUE(destroyer.FinishesWithin());
    }
}

// A worker whose thread the system refused would keep its task forever: it is
// not added, and a caller waits for a usable worker instead.
TEST_F(WorkerPoolTests, WorkerWhoseThreadFailedIsNotAdded)
{
    struct Case {
        const char* name;
        bool oneBusyWorker;
    };
    const Case cases[] = {{"empty pool", false}, {"one busy worker", true}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        pool = std::make_unique<WorkerPool>(4);
        GatedTask& task = tasks[i];
        Worker* busy = nullptr;
        if (c.oneBusyWorker) {
            busy = &GetIdleWorker(*pool);
            StartTask(*busy, RunGatedTask, &task);
        }
        const uint32_t countBefore = pool->WorkerCount();

        Worker* got = nullptr;
        {
            RefusedThreads refused;
            AddWorker(*pool);
            EXPECT_EQ(pool->WorkerCount(), countBefore);

            Runner getter([&] { got = &GetIdleWorker(*pool); });
            EXPECT_TRUE(getter.StaysBlocked());
            EXPECT_EQ(pool->WorkerCount(), countBefore);

            if (c.oneBusyWorker)
                task.gate.Open();
            else
                refused.Restore();
            EXPECT_TRUE(getter.FinishesWithin());
            // Let the getter go in any case before the launcher comes back.
            task.gate.Open();
            refused.Restore();
        }
        ASSERT_NE(got, nullptr);
        if (c.oneBusyWorker) {
            EXPECT_EQ(got, busy);
        }
        EXPECT_EQ(pool->WorkerCount(), 1u);

        std::atomic<int> counter{0};
        StartTask(*got, CountTask, &counter);
        EXPECT_TRUE(WaitUntil([&] { return counter.load() == 1; }));
        pool.reset();
    }
}

TEST(GlobalWorkerPoolTests, ExistsWhileTheFrameworkRunsWithTwiceTheProcessorCount)
{
    EXPECT_EQ(KLYX::workerPool, nullptr);
    {
        TestSupport::FrameworkRunning framework;
        ASSERT_NE(KLYX::workerPool, nullptr);
        EXPECT_EQ(KLYX::workerPool->MaxWorkers(), 2 * KLYX::processorCount);
        EXPECT_EQ(KLYX::workerPool->WorkerCount(), 0u);

        std::atomic<int> counter{0};
        StartTask(GetIdleWorker(*KLYX::workerPool), CountTask, &counter);
        EXPECT_TRUE(WaitUntil([&] { return counter.load() == 1; }));

        framework.Shutdown();
        EXPECT_EQ(KLYX::workerPool, nullptr);
        EXPECT_EQ(counter.load(), 1);
    }
}
