#include "klyx/platform/SystemRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

using namespace KLYX;

namespace {

bool AllZero(const uint8_t* bytes, size_t count)
{
    return std::all_of(bytes, bytes + count, [](uint8_t byte) { return byte == 0; });
}

}  // namespace

TEST(SystemRandomTests, FillsASmallBuffer)
{
    std::array<uint8_t, 64> bytes{};
    ASSERT_TRUE(Platform::FillWithSystemRandom(bytes.data(), bytes.size()));
    // All 64 bytes zero has a chance of 2^-512.
    EXPECT_FALSE(AllZero(bytes.data(), bytes.size()));
}

TEST(SystemRandomTests, NothingAskedForSucceedsWithoutTouchingTheBuffer)
{
    uint8_t untouched = 0x5a;
    EXPECT_TRUE(Platform::FillWithSystemRandom(&untouched, 0));
    EXPECT_EQ(untouched, 0x5a);
    EXPECT_TRUE(Platform::FillWithSystemRandom(nullptr, 0));
}

TEST(SystemRandomTests, TwoDrawsDiffer)
{
    std::array<uint8_t, 32> first{};
    std::array<uint8_t, 32> second{};
    ASSERT_TRUE(Platform::FillWithSystemRandom(first.data(), first.size()));
    ASSERT_TRUE(Platform::FillWithSystemRandom(second.data(), second.size()));
    EXPECT_NE(first, second);  // equal with a chance of 2^-256
}

// Large requests come back in pieces from the system: every piece must land,
// up to the last byte.
TEST(SystemRandomTests, FillsALargeBufferToTheEnd)
{
    const size_t blockSize = 4096;
    std::vector<uint8_t> bytes(1024 * 1024, 0);
    ASSERT_TRUE(Platform::FillWithSystemRandom(bytes.data(), bytes.size()));
    // A block of 4096 random bytes is all zero with a chance of 2^-32768.
    for (size_t start = 0; start < bytes.size(); start += blockSize)
        ASSERT_FALSE(AllZero(bytes.data() + start, blockSize)) << "the block at " << start << " is all zero";
    // A fill that stops a few bytes short; 16 random bytes are all zero with a
    // chance of 2^-128.
    EXPECT_FALSE(AllZero(bytes.data() + bytes.size() - 16, 16));
}
