/*
 * Runs the framework's thread handle against real threads: StartThread launches a body, ShouldRun
 * tells that body whether to go on, and DestroyThread requests the stop and waits for the return.
 * A Probe carries the settings in and the observations out, and the tests poll it with bounded
 * waits. The probes live on the test's stack, so a started thread has to be destroyed before its
 * test returns. The refusal tests swap the process-wide launcher and must put it back for the
 * tests that follow.
 */
#include "klyx/base/Thread.h"
#include "klyx/base/ThreadInternal.h"

#include "base/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

using KLYX::DestroyThread;
using KLYX::ReplaceThreadLauncherForTests;
using KLYX::ShouldRun;
using KLYX::StartThread;
using KLYX::Thread;
using KLYX::ThreadLauncher;
using TestSupport::ErrorLogCapture;
using TestSupport::RefusedThreads;
using TestSupport::Runner;
using TestSupport::WaitUntil;
using namespace std::chrono_literals;

namespace {

// What a thread body saw and did, for the test to inspect.
struct Probe {
    // The atomics are written by the body while the test reads them. The plain fields below them
    // are set before StartThread and only read afterwards, so they need no lock.
    std::atomic<int> loops{0};
    std::atomic<bool> returned{false};
    std::atomic<Thread*> handle{nullptr};
    // Time the body takes between noticing the stop request and returning.
    std::chrono::milliseconds lingerAfterStop{0};
    // A body that stops by itself after this many loops; 0 for never.
    int stopAfterLoops = 0;
};

// Loops while the thread should run (and never beyond the test deadline, so a
// stop request that never arrives cannot hang the run).
void ProbeBody(Thread& thread, void* parameter)
{
    auto& probe = *static_cast<Probe*>(parameter);
    // Publishes the address, so a test can tell that the body received the caller's own handle and
    // not a copy.
    probe.handle = &thread;
    const auto end = std::chrono::steady_clock::now() + TestSupport::deadline;
    while (ShouldRun(thread) && std::chrono::steady_clock::now() < end) {
        probe.loops += 1;
        // The limit is checked after counting, so a limit of 2 gives exactly two loops.
        if (probe.stopAfterLoops != 0 && probe.loops.load() >= probe.stopAfterLoops)
            break;
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(probe.lingerAfterStop);
    // Set after the pause: a DestroyThread that only signalled the stop without waiting would
    // return while this is still false.
    probe.returned = true;
}

}  // namespace

TEST(ThreadTests, BodyRunsWithItsParameterUntilDestroyWaitsForItToReturn)
{
    Probe probe;
    probe.lingerAfterStop = 100ms;
    Thread thread;
    Thread& started = StartThread(thread, ProbeBody, &probe);
    EXPECT_EQ(&started, &thread);
    ASSERT_NE(thread.record, nullptr);
    EXPECT_TRUE(ShouldRun(thread));

    EXPECT_TRUE(WaitUntil([&] { return probe.loops.load() >= 3; }));
    EXPECT_EQ(probe.handle.load(), &thread);
    // No loop limit is set, so nothing but DestroyThread should end this body before the deadline.
    EXPECT_FALSE(probe.returned.load());

    DestroyThread(thread);
    // The body lingers after noticing the stop; DestroyThread must outwait it.
    EXPECT_TRUE(probe.returned.load());
    EXPECT_EQ(thread.record, nullptr);
    EXPECT_FALSE(ShouldRun(thread));
}

TEST(ThreadTests, DestroyAfterTheBodyReturnedByItselfFreesTheRecord)
{
    Probe probe;
    probe.stopAfterLoops = 2;
    Thread thread;
    StartThread(thread, ProbeBody, &probe);
    ASSERT_NE(thread.record, nullptr);
    // Makes sure the body has left its loop without a stop request before DestroyThread is called.
    EXPECT_TRUE(WaitUntil([&] { return probe.returned.load(); }));

    DestroyThread(thread);
    EXPECT_EQ(thread.record, nullptr);
    EXPECT_EQ(probe.loops.load(), 2);
}

TEST(ThreadTests, DestroyOnHandleThatRefersToNothingDoesNothing)
{
    Thread thread;
    EXPECT_FALSE(ShouldRun(thread));
    DestroyThread(thread);
    EXPECT_EQ(thread.record, nullptr);

    Probe probe;
    StartThread(thread, ProbeBody, &probe);
    DestroyThread(thread);
    EXPECT_TRUE(probe.returned.load());
    // The first call emptied the handle, so this one must find nothing to wait for or free.
    DestroyThread(thread);
    EXPECT_EQ(thread.record, nullptr);
}

TEST(ThreadTests, StopRequestReachesOnlyTheThreadBeingDestroyed)
{
    std::array<Probe, 4> probes;
    std::array<Thread, 4> threads;
    for (size_t i = 0; i < threads.size(); ++i)
        StartThread(threads[i], ProbeBody, &probes[i]);
    // Every body must be in its loop before the first one is destroyed, or the checks below would
    // prove little about running threads.
    for (Probe& probe : probes)
        EXPECT_TRUE(WaitUntil([&] { return probe.loops.load() >= 1; }));

    for (size_t i = 0; i < threads.size(); ++i) {
        DestroyThread(threads[i]);
        EXPECT_TRUE(probes[i].returned.load());
        // Threads after i have not been destroyed yet. With i = 0 that is 1, 2 and 3; with i = 3
        // none is left.
        for (size_t later = i + 1; later < threads.size(); ++later) {
            SCOPED_TRACE(later);
            EXPECT_TRUE(ShouldRun(threads[later]));
            // A loop count that still grows shows that the body is really running, which ShouldRun
            // alone would not.
            const int loopsBefore = probes[later].loops.load();
            EXPECT_TRUE(WaitUntil([&] { return probes[later].loops.load() > loopsBefore; }));
            EXPECT_FALSE(probes[later].returned.load());
        }
    }
}

TEST(ThreadTests, RefusedThreadIsReportedOnceAndLeavesTheHandleEmpty)
{
    ErrorLogCapture errors;
    Probe probe;
    Thread thread;
    {
        // The inner scope puts the real launcher back at its closing brace, before the handle is
        // used again.
        RefusedThreads refused;
        Thread& started = StartThread(thread, ProbeBody, &probe);
        EXPECT_EQ(&started, &thread);
    }
    EXPECT_EQ(thread.record, nullptr);
    EXPECT_FALSE(ShouldRun(thread));
    // The whole text is compared, so a second report would fail here.
    EXPECT_EQ(errors.Text(), "Win32 CreateThread failed... grah.\n");
    DestroyThread(thread);

    // Gives a thread that was started in spite of the refusal time to show itself in the loop
    // count.
    std::this_thread::sleep_for(TestSupport::blockedFor);
    EXPECT_EQ(probe.loops.load(), 0);
    EXPECT_FALSE(probe.returned.load());

    // With the launcher restored the same handle starts a thread again.
    StartThread(thread, ProbeBody, &probe);
    ASSERT_NE(thread.record, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return probe.loops.load() >= 1; }));
    DestroyThread(thread);
    EXPECT_TRUE(probe.returned.load());
    EXPECT_EQ(errors.Text(), "Win32 CreateThread failed... grah.\n");
}

TEST(ThreadTests, RefusedThreadWithoutErrorLogStillLeavesTheHandleEmpty)
{
    // The precondition of this test: with no log set, the failed start has nowhere to report to
    // and must cope with that.
    ASSERT_EQ(KLYX::ErrorLog, nullptr);
    RefusedThreads refused;
    Probe probe;
    Thread thread;
    StartThread(thread, ProbeBody, &probe);
    EXPECT_EQ(thread.record, nullptr);
}

TEST(ThreadTests, ReplaceThreadLauncherForTestsReturnsTheOneItReplaces)
{
    ThreadLauncher original = ReplaceThreadLauncherForTests(TestSupport::RefuseThread);
    ASSERT_NE(original, nullptr);
    // This call checks the swap and also puts the real launcher back. The next one replaces it
    // with itself, which changes nothing.
    EXPECT_EQ(ReplaceThreadLauncherForTests(original), &TestSupport::RefuseThread);
    EXPECT_EQ(ReplaceThreadLauncherForTests(original), original);
}
