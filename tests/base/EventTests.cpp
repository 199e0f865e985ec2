/*
 * Checks two locks and an event by driving them from several threads and watching who gets through
 * and who stays blocked. The threads report their progress through atomics, and Gates hold some of
 * them at chosen points, so that the main thread acts on a known state. Blocking is judged by
 * StaysBlocked, passing by FinishesWithin or WaitUntil. The event tests call SetUntilFinished once
 * their checks on a waiter are made, not before, since its Sets change the state under test.
 */
#include "klyx/base/Event.h"
#include "klyx/base/MutexLock.h"
#include "klyx/base/SpinLock.h"

#include "base/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using KLYX::Event;
using KLYX::MutexLock;
using KLYX::MutexLockHolder;
using KLYX::SpinLock;
using KLYX::SpinLockHolder;
using TestSupport::Gate;
using TestSupport::Runner;
using TestSupport::WaitUntil;

namespace {

// Several threads bump a plain counter under the lock; any lost update or
// overlap inside the critical section shows in the result.
template <typename Lock, typename Holder>
void ExpectMutualExclusion()
{
    const int threadCount = 4;
    const int rounds = 5000;
    Lock lock;
    int counter = 0;
    // Counts the threads between taking and leaving the lock. It is atomic so that it stays exact
    // even if the lock fails, while the plain counter above depends on the lock.
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    {
        // The runners live in this inner block so that they are destroyed before the plain counter
        // is read below.
        std::vector<std::unique_ptr<Runner>> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.push_back(std::make_unique<Runner>([&] {
                for (int i = 0; i < rounds; ++i) {
                    Holder hold(lock);
                    // fetch_add gives the value before the addition, so anything but 0 means
                    // another thread is inside at the same time.
                    if (inside.fetch_add(1) != 0)
                        overlaps.fetch_add(1);
                    counter += 1;
                    // Must come before the holder's destructor gives up the lock at the end of the
                    // round, or the next thread in could still see 1 and report a false overlap.
                    inside.fetch_sub(1);
                }
            }));
        }
    }
    // With 4 threads of 5000 rounds this is 20000; two threads that read the same old value would
    // leave it lower.
    EXPECT_EQ(counter, threadCount * rounds);
    EXPECT_EQ(overlaps.load(), 0);
}

// Keeps setting the event until the waiter has returned, so that a waiter left
// blocked by a fault cannot keep the test from ending.
void SetUntilFinished(Event& event, Runner& waiter)
{
    // One Set may not be enough, as a waiter can call Wait several times and reset the event in
    // between, so the predicate sets again on each poll until the thread is done.
    WaitUntil([&] {
        if (waiter.Finished())
            return true;
        event.Set();
        return false;
    });
}

}  // namespace

// --- SpinLock ---

TEST(SpinLockTests, KeepsThreadsOutOfEachOthersCriticalSection)
{
    ExpectMutualExclusion<SpinLock, SpinLockHolder>();
}

TEST(SpinLockTests, HolderThatDoesNotHoldTheLockLeavesItAloneWhenDestroyed)
{
    struct Case {
        const char* name;
        bool acquireAndReleaseFirst;
    };
    const Case cases[] = {
        {"never acquired", false},
        {"released before destruction", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpinLock lock;
        std::optional<SpinLockHolder> idleHolder;
        // Built with false, the holder starts without the lock. The optional lets the test choose
        // the moment of its destruction.
        idleHolder.emplace(lock, false);
        if (c.acquireAndReleaseFirst) {
            idleHolder->Acquire();
            idleHolder->Release();
        }

        Gate release;
        std::atomic<bool> holding{false};
        Runner owner([&] {
            SpinLockHolder hold(lock);
            holding = true;
            release.Wait();
        });
        ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));

        // The owner has the lock at this point. If the idle holder's destructor released it all
        // the same, the contender below would get in instead of staying blocked.
        idleHolder.reset();
        Runner contender([&] { SpinLockHolder hold(lock); });
        EXPECT_TRUE(contender.StaysBlocked());

        release.Open();
        EXPECT_TRUE(contender.FinishesWithin());
    }
}

// The calls run on a thread of their own, so a holder that waits for the lock it already has shows
// as a failed FinishesWithin. The second Release and the destructor both find nothing held, and
// the other thread then proves that the lock was left free.
TEST(SpinLockTests, AcquireWhileHeldAndReleaseWhileFreeChangeNothing)
{
    SpinLock lock;
    Runner sameThread([&] {
        SpinLockHolder hold(lock);
        hold.Acquire();
        hold.Release();
        hold.Release();
    });
    EXPECT_TRUE(sameThread.FinishesWithin());
    sameThread.Join();

    Runner other([&] { SpinLockHolder hold(lock); });
    EXPECT_TRUE(other.FinishesWithin());
}

// --- MutexLock ---

TEST(MutexLockTests, KeepsThreadsOutOfEachOthersCriticalSection)
{
    ExpectMutualExclusion<MutexLock, MutexLockHolder>();
}

// The depth goes from 2 to 1 as the inner holder is destroyed, and the other thread must stay out
// at both depths. Only when the outer holder goes as well may it enter.
TEST(MutexLockTests, OwnerMayEnterAgainAndOthersWaitUntilItLeftEveryTime)
{
    MutexLock lock;
    Gate leaveInner;
    Gate leaveOuter;
    std::atomic<int> depth{0};
    Runner owner([&] {
        MutexLockHolder outer(lock);
        {
            MutexLockHolder inner(lock);
            depth = 2;
            leaveInner.Wait();
        }
        depth = 1;
        leaveOuter.Wait();
    });
    ASSERT_TRUE(WaitUntil([&] { return depth.load() == 2; }));

    std::atomic<bool> entered{false};
    Runner other([&] {
        MutexLockHolder hold(lock);
        entered = true;
    });
    EXPECT_TRUE(other.StaysBlocked());

    leaveInner.Open();
    ASSERT_TRUE(WaitUntil([&] { return depth.load() == 1; }));
    EXPECT_TRUE(other.StaysBlocked());

    leaveOuter.Open();
    EXPECT_TRUE(other.FinishesWithin());
    EXPECT_TRUE(entered.load());
}

// The gate keeps the released holder alive while the other thread takes the lock, so it is
// Release, not the destructor, that lets it in.
TEST(MutexLockTests, ReleaseLetsOthersInBeforeTheHolderIsDestroyed)
{
    MutexLock lock;
    Gate destroyHolder;
    std::atomic<bool> released{false};
    Runner owner([&] {
        MutexLockHolder hold(lock);
        hold.Release();
        released = true;
        destroyHolder.Wait();
    });
    ASSERT_TRUE(WaitUntil([&] { return released.load(); }));

    Runner other([&] { MutexLockHolder hold(lock); });
    EXPECT_TRUE(other.FinishesWithin());
    destroyHolder.Open();
}

// --- Event ---

TEST(EventTests, FreshEventLetsEveryWaitThroughAndStaysSignalled)
{
    Event event;
    std::atomic<int> returned{0};
    Runner waiter([&] {
        // The mix shows that a Wait asking for an automatic reset does not make the next one block
        // here, whether that one asks for a reset or not.
        for (bool autoReset : {true, true, false, true}) {
            event.Wait(autoReset);
            returned += 1;
        }
    });
    EXPECT_TRUE(waiter.FinishesWithin());
    EXPECT_EQ(returned.load(), 4);
    SetUntilFinished(event, waiter);
}

// After a Reset a Wait blocks until another thread sets the event. A waiter
// that asked for an automatic reset makes its next Wait block again; one that
// did not leaves the event signalled.
TEST(EventTests, SetFromAnotherThreadReleasesBlockedWaiter)
{
    struct Case {
        bool autoReset;
        bool secondWaitBlocks;
    };
    const Case cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autoReset ? "auto reset" : "no auto reset");
        Event event;
        event.Reset();
        std::atomic<bool> aboutToWait{false};
        std::atomic<int> returned{0};
        Runner waiter([&] {
            aboutToWait = true;
            event.Wait(c.autoReset);
            returned += 1;
            event.Wait(c.autoReset);
            returned += 1;
        });
        // The flag is raised just before the call to Wait, so it proves only that the thread got
        // that far; StaysBlocked then shows that it does not return.
        EXPECT_TRUE(WaitUntil([&] { return aboutToWait.load(); }));
        EXPECT_TRUE(waiter.StaysBlocked());
        EXPECT_EQ(returned.load(), 0);

        event.Set();
        // At least 1 rather than exactly 1: without an automatic reset the waiter may already have
        // passed its second Wait, making the count 2.
        EXPECT_TRUE(WaitUntil([&] { return returned.load() >= 1; }));
        if (c.secondWaitBlocks) {
            EXPECT_TRUE(waiter.StaysBlocked());
            EXPECT_EQ(returned.load(), 1);
            event.Set();
        }
        EXPECT_TRUE(waiter.FinishesWithin());
        EXPECT_EQ(returned.load(), 2);
        SetUntilFinished(event, waiter);
    }
}

TEST(EventTests, SetWithNobodyWaitingLeavesItSignalledUntilTheNextReset)
{
    Event event;
    event.Reset();
    event.Set();

    std::atomic<int> returned{0};
    Runner passing([&] {
        for (bool autoReset : {true, true, false, true}) {
            event.Wait(autoReset);
            returned += 1;
        }
    });
    EXPECT_TRUE(passing.FinishesWithin());
    EXPECT_EQ(returned.load(), 4);
    SetUntilFinished(event, passing);
    passing.Join();

    // The Set above was followed by Waits that went through, so nothing is left over after this
    // Reset and the next Wait blocks. Sets that no Wait has followed would still count.
    event.Reset();
    Runner blocked([&] { event.Wait(true); });
    EXPECT_TRUE(blocked.StaysBlocked());
    event.Set();
    EXPECT_TRUE(blocked.FinishesWithin());
    SetUntilFinished(event, blocked);
}

// Two Sets with no Wait between them and the Reset leave two passes: the first two Waits return,
// the third blocks with the count at 2, and one more Set brings it to 3.
TEST(EventTests, SetsBeforeResetAreCountedOneWaitEach)
{
    Event event;
    event.Set();
    event.Set();
    event.Reset();

    std::atomic<int> returned{0};
    Runner waiter([&] {
        for (int i = 0; i < 3; ++i) {
            event.Wait(true);
            returned += 1;
        }
    });
    EXPECT_TRUE(WaitUntil([&] { return returned.load() >= 2; }));
    EXPECT_TRUE(waiter.StaysBlocked());
    EXPECT_EQ(returned.load(), 2);

    event.Set();
    EXPECT_TRUE(waiter.FinishesWithin());
    EXPECT_EQ(returned.load(), 3);
    SetUntilFinished(event, waiter);
}

// Both threads ask for no automatic reset, so the first to wake must leave the event signalled for
// the second. No Set but the one below is given until both have returned.
TEST(EventTests, OneSetReleasesEveryThreadBlockedWithoutAutoReset)
{
    Event event;
    event.Reset();
    std::atomic<int> aboutToWait{0};
    std::atomic<int> returned{0};
    auto wait = [&] {
        aboutToWait += 1;
        event.Wait(false);
        returned += 1;
    };
    Runner first(wait);
    Runner second(wait);
    EXPECT_TRUE(WaitUntil([&] { return aboutToWait.load() == 2; }));
    EXPECT_TRUE(first.StaysBlocked());
    EXPECT_EQ(returned.load(), 0);

    event.Set();
    EXPECT_TRUE(WaitUntil([&] { return returned.load() == 2; }));
    SetUntilFinished(event, first);
    SetUntilFinished(event, second);
}

// Two threads released by one Set share that one signal; a Set given later,
// before the next Reset, is still counted and lets the next Wait through.
TEST(EventTests, WaitersReleasedTogetherLeaveLaterSetsCounted)
{
    Event event;
    event.Reset();
    std::atomic<int> aboutToWait{0};
    std::atomic<int> returned{0};
    auto wait = [&] {
        aboutToWait += 1;
        event.Wait(false);
        returned += 1;
    };
    {
        Runner first(wait);
        Runner second(wait);
        ASSERT_TRUE(WaitUntil([&] { return aboutToWait.load() == 2; }));
        EXPECT_TRUE(first.StaysBlocked());
        event.Set();
        const bool bothReturned = WaitUntil([&] { return returned.load() == 2; });
        EXPECT_TRUE(bothReturned);
        // Only a failed run needs further Sets to end; they would spoil the count.
        if (!bothReturned) {
            SetUntilFinished(event, first);
            SetUntilFinished(event, second);
        }
    }

    Event fresh;  // the same round on an event nobody has waited on, for comparison
    for (Event* e : {&event, &fresh}) {
        SCOPED_TRACE(e == &event ? "after two waiters" : "fresh event");
        // The Set falls between two Resets with nobody waiting, so it must be kept for the Wait
        // that follows. If the two earlier waiters had used up a signal each instead of sharing
        // one, this Set could go to make up the difference and the Wait would block.
        e->Reset();
        e->Set();
        e->Reset();
        Runner next([&] { e->Wait(true); });
        EXPECT_TRUE(next.FinishesWithin());
        SetUntilFinished(*e, next);
    }
}

// A thread blocked in Wait when Set is called must wake even if another thread
// resets the event straight after, before the waiter had a chance to run: a
// manual-reset event releases everyone who was waiting at the moment it was
// set. The race is narrow, so it is run many times.
TEST(EventTests, ResetStraightAfterSetStillWakesEveryThreadThatWasWaiting)
{
    const int rounds = 200;
    for (int waiterCount : {1, 2}) {
        SCOPED_TRACE(std::to_string(waiterCount) + " waiters");
        Event event;
        std::atomic<bool> setDone{false};
        std::atomic<bool> resetDone{false};
        std::atomic<bool> finished{false};
        Runner resetter([&] {
            // Polls without sleeping, so that the Reset follows the Set as closely as possible.
            // The exchange clears the flag as it reads it, which gives one Reset for each Set
            // announced.
            while (!finished.load()) {
                if (setDone.exchange(false)) {
                    event.Reset();
                    resetDone = true;
                }
            }
        });
        // Declared after the resetter and so destroyed before it, this ends the polling loop on
        // each way out of the block, a failed ASSERT included. Without it the resetter's thread
        // would never finish.
        struct StopResetter {
            std::atomic<bool>& finished;
            ~StopResetter() { finished = true; }
        } stopResetter{finished};
        for (int round = 0; round < rounds; ++round) {
            event.Reset();
            std::atomic<int> aboutToWait{0};
            std::atomic<int> returned{0};
            // Declared after the counters that the threads refer to, so the runners are destroyed
            // first.
            std::vector<std::unique_ptr<Runner>> waiters;
            for (int w = 0; w < waiterCount; ++w) {
                waiters.push_back(std::make_unique<Runner>([&] {
                    aboutToWait += 1;
                    event.Wait(false);
                    returned += 1;
                }));
            }
            ASSERT_TRUE(WaitUntil([&] { return aboutToWait.load() == waiterCount; }));
            // Give the waiters time to block; one that has not yet blocked
            // only makes this round miss the race, never fail.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));

            // Cleared before the Set is announced, so that the wait below sees this round's Reset
            // and not the last one's. That wait also keeps a late Reset from falling into the next
            // round.
            resetDone = false;
            event.Set();
            setDone = true;
            ASSERT_TRUE(WaitUntil([&] { return resetDone.load(); }));

            // The event is reset again by now, so a waiter that missed the Set stays blocked and
            // the count falls short. The loop below frees it before the failure is reported; the
            // break then leaves only the rounds for this number of waiters.
            const bool allWoke = WaitUntil([&] { return returned.load() == waiterCount; });
            for (auto& waiter : waiters)
                SetUntilFinished(event, *waiter);
            if (!allWoke) {
                ADD_FAILURE() << "a waiter slept through the Set in round " << round;
                break;
            }
        }
    }
}
