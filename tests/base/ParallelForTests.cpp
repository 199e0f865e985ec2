// ParallelFor's work on the worker pool, with any work item.
#include "klyx/base/ErrorLog.h"
#include "klyx/base/ParallelFor.h"
#include "klyx/base/SystemInfo.h"
#include "klyx/base/WorkerPool.h"

#include "base/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Runs the framework, and with it the worker pool, for the length of a test.
class PoolTest : public testing::Test {
protected:
    void SetUp() override
    {
        pool.emplace();
        ASSERT_NE(KLYX::workerPool, nullptr);
    }

    void TearDown() override { pool.reset(); }

    std::optional<TestSupport::PoolRunning> pool;
};

// ParallelFor when the system refuses threads

// How often each index was visited by the work item; userValue is always 0,
// so the counts are reached through this pointer.
std::vector<std::atomic<uint32_t>>* visits = nullptr;

void CountVisit(uint32_t index, uintptr_t)
{
    (*visits)[index].fetch_add(1);
}

struct RefusalCase {
    const char* name;
    bool oneWorkerFirst;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedThreadsTest : public PoolTest, public testing::WithParamInterface<RefusalCase> {};

// A frame must not wait for a worker thread that will never exist: it runs on
// the calling thread instead, or on the workers there are, and the refusal is
// written at most once a second, not for every frame.
TEST_P(RefusedThreadsTest, FramesCompleteAndTheRefusalIsWrittenAtMostOnceASecond)
{
    const RefusalCase& c = GetParam();
    // More tasks than the one worker can take at a time.
    KLYX::systemInfo.processorCount = 4;
    const uint32_t n = 400 * 400;
    const uint32_t frames = 20;
    std::vector<std::atomic<uint32_t>> counts(n);
    visits = &counts;
    if (c.oneWorkerFirst) {
        KLYX::ParallelFor(1, CountVisit);
        counts[0] = 0;
        ASSERT_EQ(KLYX::workerPool->WorkerCount(), 1u);
    }

    TestSupport::CaptureOutput log(false);
    KLYX::ErrorLog->AddOutput(&log);
    double seconds = 0;
    {
        TestSupport::RefusedThreads refused;
        TestSupport::Runner frameLoop([&] {
            const auto start = std::chrono::steady_clock::now();
            for (uint32_t frame = 0; frame < frames; ++frame)
                KLYX::ParallelFor(n, CountVisit);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        EXPECT_TRUE(frameLoop.FinishesWithin());
        // Frames that wait for a thread get one now and end.
        refused.Restore();
    }
    KLYX::ErrorLog->RemoveOutput(&log);
    visits = nullptr;

    uint32_t wrong = 0;
    for (uint32_t i = 0; i < n && wrong < 5; ++i) {
        if (counts[i].load() != frames) {
            ADD_FAILURE() << "index " << i << " done " << counts[i].load() << " times in " << frames << " frames";
            ++wrong;
        }
    }
    const std::string refusal = "Win32 CreateThread failed... grah.\n";
    const std::string text = log.Text();
    const size_t reports = TestSupport::Occurrences(text, refusal);
    EXPECT_EQ(reports * refusal.size(), text.size()) << text.substr(0, 200);
    EXPECT_GE(reports, 1u);
    EXPECT_LE(reports, 1 + static_cast<size_t>(seconds)) << "in " << seconds << " s";
    EXPECT_EQ(KLYX::workerPool->WorkerCount(), c.oneWorkerFirst ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Pools, RefusedThreadsTest,
                         testing::Values(RefusalCase{"NoWorker", false}, RefusalCase{"OneWorker", true}),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
