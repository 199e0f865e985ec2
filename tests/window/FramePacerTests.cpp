#include "klyx/graphics/FramePacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using KLYX::FramePacer;
using KLYX::PacingClock;

namespace {

// A clock in microseconds that moves only when the frame "works" or the
// pacer sleeps; oversleep makes every sleep wake that much late.
struct FakeTime {
    uint64_t now = 5000000;
    uint64_t oversleep = 0;
    int sleeps = 0;

    PacingClock Clock()
    {
        return PacingClock{[this] { return now; },
                           [this](uint64_t until) {
                               sleeps += 1;
                               if (until > now)
                                   now = until + oversleep;
                           },
                           1000000};
    }
};

const uint64_t sixtyHzInterval = 16667;  // microseconds

// Runs frames that each take workMicroseconds after the wait, and returns
// when each frame began (the moment the wait returned).
std::vector<uint64_t> RunFrames(FramePacer& pacer, FakeTime& time, int frames, uint64_t workMicroseconds)
{
    std::vector<uint64_t> starts;
    for (int i = 0; i < frames; ++i) {
        pacer.WaitForNextFrame();
        starts.push_back(time.now);
        time.now += workMicroseconds;
    }
    return starts;
}

// A display that honours vertical sync: each frame's swap returns at the
// first refresh after its work is done.
std::vector<uint64_t> RunSyncedFrames(FramePacer& pacer, FakeTime& time, int frames, uint64_t workMicroseconds,
                                      uint64_t refresh)
{
    std::vector<uint64_t> starts;
    for (int i = 0; i < frames; ++i) {
        pacer.WaitForNextFrame();
        starts.push_back(time.now);
        time.now += workMicroseconds;
        time.now += refresh - time.now % refresh;
    }
    return starts;
}

TEST(FramePacerTest, UncappedNeverWaits)
{
    FakeTime time;
    FramePacer pacer(0, false, time.Clock());
    std::vector<uint64_t> starts = RunFrames(pacer, time, 100, 1000);
    EXPECT_EQ(time.sleeps, 0);
    EXPECT_EQ(starts.back() - starts.front(), 99u * 1000u);
    EXPECT_FALSE(pacer.PacesItself());
}

TEST(FramePacerTest, QuickFramesComeOneIntervalApart)
{
    FakeTime time;
    FramePacer pacer(60, false, time.Clock());
    std::vector<uint64_t> starts = RunFrames(pacer, time, 120, 1500);
    for (size_t i = 1; i < starts.size(); ++i)
        ASSERT_EQ(starts[i] - starts[i - 1], sixtyHzInterval) << "frame " << i;
    EXPECT_EQ(time.sleeps, 119);
}

TEST(FramePacerTest, WakingLateDoesNotLowerTheRate)
{
    FakeTime time;
    time.oversleep = 400;  // every wake-up 0.4 ms late
    FramePacer pacer(60, false, time.Clock());
    std::vector<uint64_t> starts = RunFrames(pacer, time, 121, 1500);
    // Two seconds of frames take two seconds and the last wake-up's lateness,
    // not 120 lateness more.
    EXPECT_LE(starts.back() - starts.front(), 120 * sixtyHzInterval + 400);
}

TEST(FramePacerTest, FramesSlowerThanTheIntervalFollowAtOnce)
{
    FakeTime time;
    FramePacer pacer(60, false, time.Clock());
    std::vector<uint64_t> starts = RunFrames(pacer, time, 60, 25000);
    EXPECT_EQ(starts.back() - starts.front(), 59u * 25000u);
    EXPECT_EQ(time.sleeps, 0);
}

TEST(FramePacerTest, AStallIsNotMadeUpWithABurst)
{
    FakeTime time;
    FramePacer pacer(60, false, time.Clock());
    RunFrames(pacer, time, 10, 1000);
    pacer.WaitForNextFrame();
    time.now += 200000;  // one frame stalls for 0.2 s
    std::vector<uint64_t> after = RunFrames(pacer, time, 20, 1000);
    for (size_t i = 1; i < after.size(); ++i)
        ASSERT_EQ(after[i] - after[i - 1], sixtyHzInterval) << "frame " << i << " after the stall";
}

TEST(FramePacerTest, ADisplayThatPacesIsLeftToPace)
{
    // 59.94 Hz: a little slower than the 60 Hz the system reports.
    const uint64_t refresh = 16683;
    FakeTime time;
    FramePacer pacer(60, true, time.Clock());
    std::vector<uint64_t> starts = RunSyncedFrames(pacer, time, 600, 2000, refresh);
    EXPECT_EQ(time.sleeps, 0);
    EXPECT_FALSE(pacer.PacesItself());
    // From the first refresh on, every frame begins at the next.
    for (size_t i = 2; i < starts.size(); ++i)
        ASSERT_EQ(starts[i] - starts[i - 1], refresh) << "frame " << i;
}

TEST(FramePacerTest, SlowFramesOnAPacingDisplayKeepTheDisplayInCharge)
{
    FakeTime time;
    FramePacer pacer(60, true, time.Clock());
    RunSyncedFrames(pacer, time, 300, 20000, 16667);  // every frame misses one refresh
    EXPECT_EQ(time.sleeps, 0);
    EXPECT_FALSE(pacer.PacesItself());
}

TEST(FramePacerTest, ADisplayThatAcceptsButDoesNotWaitIsPacedByThePacer)
{
    FakeTime time;
    FramePacer pacer(60, true, time.Clock());
    std::vector<uint64_t> starts = RunFrames(pacer, time, 200, 1500);
    EXPECT_TRUE(pacer.PacesItself());
    // Half a second at most runs unpaced while the pacer watches.
    size_t unpaced = 0;
    while (unpaced + 1 < starts.size() && starts[unpaced + 1] - starts[unpaced] < sixtyHzInterval)
        ++unpaced;
    EXPECT_LE(unpaced, 31u);
    for (size_t i = unpaced + 1; i < starts.size(); ++i)
        ASSERT_EQ(starts[i] - starts[i - 1], sixtyHzInterval) << "frame " << i;
}

TEST(FramePacerTest, AFewQuickFramesOnAPacingDisplayDoNotStartThePacer)
{
    // A display that paces, with every fifth frame coming quickly (a swap
    // that returned at once, a frame dropped by the compositor).
    FakeTime time;
    FramePacer pacer(60, true, time.Clock());
    for (int i = 0; i < 300; ++i) {
        pacer.WaitForNextFrame();
        time.now += (i % 5 == 0) ? 2000 : sixtyHzInterval;
    }
    EXPECT_FALSE(pacer.PacesItself());
    EXPECT_EQ(time.sleeps, 0);
}

}  // namespace
