// Records on their way out through a system that takes what it likes: never
// half a record followed by another, never more than two waiting.
#include "game/network/RecordOutbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

RecordOutbox::Record RecordOf(uint8_t value)
{
    RecordOutbox::Record record;
    record.fill(value);
    return record;
}

// A socket that takes at most `room` bytes until it is given more.
struct FakeSystem {
    int32_t room = 0;
    bool failing = false;
    std::vector<uint8_t> taken;

    RecordOutbox::SendSome Sender()
    {
        return [this](const uint8_t* data, int32_t length) {
            if (failing)
                return -1;
            const int32_t count = std::min(length, room);
            taken.insert(taken.end(), data, data + count);
            room -= count;
            return count;
        };
    }
};

// The values of the whole records that left, in order; the bytes of a record
// all carry its value, so a mixed record shows as a value that changes.
std::vector<int> RecordsIn(const std::vector<uint8_t>& bytes)
{
    std::vector<int> values;
    for (size_t start = 0; start + stateRecordSize <= bytes.size(); start += stateRecordSize) {
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(start);
        const bool whole = std::all_of(first, first + stateRecordSize, [&](uint8_t b) { return b == *first; });
        values.push_back(whole ? *first : -1);
    }
    return values;
}

TEST(RecordOutbox, RecordsLeaveWholeAndInOrderWhenTheSystemTakesEverything)
{
    FakeSystem system;
    system.room = 1 << 20;
    RecordOutbox outbox;
    for (uint8_t value = 1; value <= 3; ++value) {
        outbox.Put(RecordOf(value));
        EXPECT_EQ(outbox.Pump(system.Sender()), stateRecordSize);
        EXPECT_TRUE(outbox.Empty());
    }
    EXPECT_EQ(RecordsIn(system.taken), (std::vector<int>{1, 2, 3}));
}

// The system takes a few bytes a frame; newer states keep coming every frame.
// The record that started is finished first, and only the newest of the rest
// follows it.
TEST(RecordOutbox, PartlySentRecordIsFinishedAndNewerStatesSupersedeTheWaitingOne)
{
    FakeSystem system;
    RecordOutbox outbox;
    system.room = 10;
    outbox.Put(RecordOf(1));
    EXPECT_EQ(outbox.Pump(system.Sender()), 10);
    for (uint8_t value = 2; value <= 6; ++value) {
        outbox.Put(RecordOf(value));
        EXPECT_EQ(outbox.Pump(system.Sender()), 0);  // the system is full
    }
    EXPECT_FALSE(outbox.Empty());

    system.room = 100;
    EXPECT_EQ(outbox.Pump(system.Sender()), 22 + stateRecordSize);
    EXPECT_TRUE(outbox.Empty());
    EXPECT_EQ(RecordsIn(system.taken), (std::vector<int>{1, 6}));
    EXPECT_EQ(system.taken.size(), static_cast<size_t>(2 * stateRecordSize));
}

TEST(RecordOutbox, RecordTakenAByteAtATimeArrivesWhole)
{
    FakeSystem system;
    RecordOutbox outbox;
    outbox.Put(RecordOf(7));
    outbox.Put(RecordOf(8));  // not started yet: replaces 7
    for (int frame = 0; frame < stateRecordSize; ++frame) {
        system.room = 1;
        EXPECT_EQ(outbox.Pump(system.Sender()), 1);
        outbox.Put(RecordOf(static_cast<uint8_t>(20 + frame % 3)));
    }
    system.room = 1 << 10;
    outbox.Pump(system.Sender());
    EXPECT_EQ(RecordsIn(system.taken), (std::vector<int>{8, 20 + (stateRecordSize - 1) % 3}));
}

TEST(RecordOutbox, FailureKeepsTheRecordForALaterTry)
{
    FakeSystem system;
    RecordOutbox outbox;
    system.failing = true;
    outbox.Put(RecordOf(3));
    EXPECT_EQ(outbox.Pump(system.Sender()), -1);
    EXPECT_FALSE(outbox.Empty());

    system.failing = false;
    system.room = stateRecordSize;
    EXPECT_EQ(outbox.Pump(system.Sender()), stateRecordSize);
    EXPECT_EQ(RecordsIn(system.taken), (std::vector<int>{3}));
}

}  // namespace
