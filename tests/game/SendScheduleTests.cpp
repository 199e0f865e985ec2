// How many state records leave a second when frames do not fall on the
// schedule: paced frames end their work a little later or earlier each time.
#include "game/network/SendSchedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

const uint64_t frequency = 1000000;  // a microsecond counter

uint64_t Ticks(double seconds)
{
    return static_cast<uint64_t>(seconds * static_cast<double>(frequency));
}

struct FrameCase {
    const char* name;
    double framesPerSecond;
    // Each frame asks between its deadline plus the least and plus the most
    // work; the amounts are drawn from a fixed seed, the same in every run.
    double leastWork;
    double mostWork;
};

void PrintTo(const FrameCase& c, std::ostream* out)
{
    *out << c.name;
}

// The times at which the frames ask whether a record is due.
std::vector<uint64_t> FrameTimes(const FrameCase& c, double seconds, uint64_t start)
{
    std::mt19937 draw(20261216);
    std::uniform_real_distribution<double> work(c.leastWork, c.mostWork);
    std::vector<uint64_t> times;
    const double interval = 1.0 / c.framesPerSecond;
    for (double deadline = 0.0; deadline < seconds; deadline += interval)
        times.push_back(start + Ticks(deadline + work(draw)));
    return times;
}

class SendScheduleRate : public testing::TestWithParam<FrameCase> {};

TEST_P(SendScheduleRate, ThirtyRecordsASecond)
{
    const double seconds = 20.0;
    const uint64_t start = Ticks(1000.0);
    SendSchedule schedule;
    schedule.Start(start, frequency);
    int records = 0;
    uint64_t previousSend = 0;
    uint64_t shortestGap = UINT64_MAX;
    for (uint64_t now : FrameTimes(GetParam(), seconds, start)) {
        if (!schedule.Due(now, frequency))
            continue;
        if (records > 0)
            shortestGap = std::min(shortestGap, now - previousSend);
        previousSend = now;
        ++records;
    }
    const double perSecond = records / seconds;
    EXPECT_GE(perSecond, 29.0);
    EXPECT_LE(perSecond, 31.0);
    // One record a frame at most; never two on top of each other.
    EXPECT_GT(shortestGap, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    FrameRates, SendScheduleRate,
    testing::Values(FrameCase{"paced60", 60.0, 0.001, 0.008}, FrameCase{"paced60HeavyWork", 60.0, 0.002, 0.016},
                    FrameCase{"paced30", 30.0, 0.001, 0.008}, FrameCase{"paced144", 144.0, 0.0005, 0.006},
                    FrameCase{"uncapped", 900.0, 0.0, 0.001}),
    [](const testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

TEST(SendSchedule, FirstRecordIsDueAtOnce)
{
    SendSchedule schedule;
    schedule.Start(Ticks(5.0), frequency);
    EXPECT_TRUE(schedule.Due(Ticks(5.0), frequency));
    EXPECT_FALSE(schedule.Due(Ticks(5.0) + SendSchedule::Interval(frequency) - 1, frequency));
    EXPECT_TRUE(schedule.Due(Ticks(5.0) + SendSchedule::Interval(frequency), frequency));
}

// A frame loop that stood still for a second (a window being dragged) sends
// one record more to catch up, then keeps the pace: no burst of the thirty
// records that the stall skipped.
TEST(SendSchedule, StallIsCaughtUpWithoutABurst)
{
    const uint64_t start = Ticks(1000.0);
    const uint64_t frame = Ticks(1.0 / 60.0);
    SendSchedule schedule;
    schedule.Start(start, frequency);
    uint64_t now = start;
    for (int k = 0; k < 60; ++k, now += frame)
        schedule.Due(now, frequency);

    now += Ticks(1.0);
    int sentInTheFirstSixFrames = 0;
    for (int k = 0; k < 6; ++k, now += frame)
        sentInTheFirstSixFrames += schedule.Due(now, frequency) ? 1 : 0;
    EXPECT_EQ(sentInTheFirstSixFrames, 4);  // one extra on top of the three a tenth of a second holds
}

// A clock read before the schedule's point (a counter that another thread read
// first) is not a due record, and does not wrap around.
TEST(SendSchedule, EarlierClockIsNotDue)
{
    SendSchedule schedule;
    schedule.Start(Ticks(10.0), frequency);
    ASSERT_TRUE(schedule.Due(Ticks(10.0), frequency));
    EXPECT_FALSE(schedule.Due(Ticks(9.0), frequency));
}

}  // namespace
