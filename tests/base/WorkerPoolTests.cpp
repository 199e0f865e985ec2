#include "klyx/base/WorkerPool.h"

#include "klyx/base/SystemInfo.h"

#include "base/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <string>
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

    Worker* first = GetIdleWorker(*pool);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool->WorkerCount(), 1u);
    Worker* second = GetIdleWorker(*pool);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pool->WorkerCount(), 2u);
    EXPECT_NE(first, second);

    ReturnWorker(*pool, *first);
    Worker* again = GetIdleWorker(*pool);
    EXPECT_EQ(again, first);
    EXPECT_EQ(pool->WorkerCount(), 2u);

    // Handed back without a task, neither worker runs anything.
    ReturnWorker(*pool, *first);
    ReturnWorker(*pool, *second);
}

TEST_F(WorkerPoolTests, TaskRunsOnceOnItsWorkerWhichThenReturnsItself)
{
    pool = std::make_unique<WorkerPool>(1);
    GatedTask& task = tasks[0];
    Worker* worker = GetIdleWorker(*pool);
    ASSERT_NE(worker, nullptr);
    StartTask(*worker, RunGatedTask, &task);
    ASSERT_TRUE(WaitUntil([&] { return task.runs.load() == 1; }));
    EXPECT_EQ(task.thread.load(), &worker->thread);
    EXPECT_FALSE(task.onCallersThread.load());

    // The only worker is busy: the next caller waits for it to come back.
    Worker* next = nullptr;
    Runner getter([&] { next = GetIdleWorker(*pool); });
    EXPECT_TRUE(getter.StaysBlocked());
    task.gate.Open();
    EXPECT_TRUE(getter.FinishesWithin());
    getter.Join();
    ASSERT_EQ(next, worker);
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
                    for (int i = s; i < taskCount; i += submitters) {
                        if (Worker* worker = GetIdleWorker(*pool))
                            StartTask(*worker, CountTask, &counters[i]);
                    }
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
        busy[i] = GetIdleWorker(*pool);
        ASSERT_NE(busy[i], nullptr);
        StartTask(*busy[i], RunGatedTask, &tasks[i]);
    }
    EXPECT_EQ(pool->WorkerCount(), 4u);
    for (size_t i = 0; i < busy.size(); ++i)
        EXPECT_TRUE(WaitUntil([&] { return tasks[i].runs.load() == 1; }));

    Worker* fifth = nullptr;
    Runner getter([&] { fifth = GetIdleWorker(*pool); });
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
    Worker* running = GetIdleWorker(*pool);
    Worker* idle = GetIdleWorker(*pool);
    ASSERT_NE(running, nullptr);
    ASSERT_NE(idle, nullptr);
    ReturnWorker(*pool, *idle);
    StartTask(*running, RunGatedTask, &task);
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
            taken.push_back(GetIdleWorker(*pool));
        for (Worker* worker : taken) {
            ASSERT_NE(worker, nullptr);
            ReturnWorker(*pool, *worker);
        }
        EXPECT_EQ(pool->WorkerCount(), static_cast<uint32_t>(c.idleWorkers));

        Runner destroyer([&] { pool.reset(); });
        EXPECT_TRUE(destroyer.FinishesWithin());
    }
}

// A worker whose thread the system refused would keep its task forever: it is
// not added. A caller then waits for a busy worker to come back; with no
// worker at all there is nothing to wait for, and it hears so at once.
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
            busy = GetIdleWorker(*pool);
            ASSERT_NE(busy, nullptr);
            StartTask(*busy, RunGatedTask, &task);
        }
        const uint32_t countBefore = pool->WorkerCount();

        Worker* got = nullptr;
        {
            RefusedThreads refused;
            EXPECT_FALSE(AddWorker(*pool));
            EXPECT_EQ(pool->WorkerCount(), countBefore);

            Runner getter([&] { got = GetIdleWorker(*pool); });
            if (c.oneBusyWorker) {
                EXPECT_TRUE(getter.StaysBlocked());
                EXPECT_EQ(pool->WorkerCount(), countBefore);
                task.gate.Open();
            }
            EXPECT_TRUE(getter.FinishesWithin());
            // Let a getter that is still waiting go before the launcher comes back.
            task.gate.Open();
            refused.Restore();
        }
        if (c.oneBusyWorker) {
            EXPECT_EQ(got, busy);
        } else {
            EXPECT_EQ(got, nullptr);
            EXPECT_EQ(pool->WorkerCount(), 0u);
            // Threads can be had again: the next caller gets a worker at once.
            got = GetIdleWorker(*pool);
        }
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(pool->WorkerCount(), 1u);

        std::atomic<int> counter{0};
        StartTask(*got, CountTask, &counter);
        EXPECT_TRUE(WaitUntil([&] { return counter.load() == 1; }));
        pool.reset();
    }
}

// The pool asks the system for a thread at every chance, so that it has
// workers again as soon as threads can be had, but writes the refusal at most
// once a second, not once for every call.
TEST_F(WorkerPoolTests, RefusedThreadIsReportedAtMostOnceASecond)
{
    pool = std::make_unique<WorkerPool>(4);
    TestSupport::ErrorLogCapture errors;
    const int calls = 2000;
    std::atomic<int> answeredNone{0};
    double seconds = 0;
    {
        RefusedThreads refused;
        Runner getter([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < calls; ++i) {
                if (Worker* worker = GetIdleWorker(*pool))
                    ReturnWorker(*pool, *worker);
                else
                    answeredNone += 1;
            }
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        EXPECT_TRUE(getter.FinishesWithin());
        // A getter that is still waiting for a thread gets one and ends.
        refused.Restore();
    }
    EXPECT_EQ(answeredNone.load(), calls);
    const std::string refusal = "Win32 CreateThread failed... grah.\n";
    const std::string text = errors.Text();
    const size_t reports = TestSupport::Occurrences(text, refusal);
    EXPECT_EQ(reports * refusal.size(), text.size()) << text.substr(0, 200);
    EXPECT_GE(reports, 1u);
    EXPECT_LE(reports, 1 + static_cast<size_t>(seconds)) << "in " << seconds << " s";

    Worker* worker = GetIdleWorker(*pool);
    ASSERT_NE(worker, nullptr);
    ReturnWorker(*pool, *worker);
}

TEST(GlobalWorkerPoolTests, ExistsWhileTheFrameworkRunsWithTwiceTheProcessorCount)
{
    EXPECT_EQ(KLYX::workerPool, nullptr);
    {
        TestSupport::FrameworkRunning framework;
        ASSERT_NE(KLYX::workerPool, nullptr);
        EXPECT_EQ(KLYX::workerPool->MaxWorkers(), 2 * KLYX::systemInfo.processorCount);
        EXPECT_EQ(KLYX::workerPool->WorkerCount(), 0u);

        std::atomic<int> counter{0};
        Worker* worker = GetIdleWorker(*KLYX::workerPool);
        ASSERT_NE(worker, nullptr);
        StartTask(*worker, CountTask, &counter);
        EXPECT_TRUE(WaitUntil([&] { return counter.load() == 1; }));

        framework.Shutdown();
        EXPECT_EQ(KLYX::workerPool, nullptr);
        EXPECT_EQ(counter.load(), 1);
    }
}
