/*
 * Opens and closes the process-wide debug symbol service and reads the symbolsInitialized flag
 * after each step, with a fixture that closes the service before a test and puts back its earlier
 * state afterwards.
 */
#include "klyx/base/DebugSymbols.h"

#include <gtest/gtest.h>

using namespace KLYX;

namespace {

// The service belongs to the process: each test leaves it as it found it.
class DebugSymbolsTests : public testing::Test {
protected:
    void SetUp() override
    {
        // Read before the stop below, which clears the flag; TearDown would otherwise never reopen
        // the service.
        wasOpen = symbolsInitialized;
        StopDebugSymbols();
    }

    void TearDown() override
    {
        // A test may end with the service open, so it is closed first and reopened only if it was
        // open before.
        StopDebugSymbols();
        if (wasOpen)
            StartDebugSymbols();
    }

    bool wasOpen = false;
};

}  // namespace

TEST_F(DebugSymbolsTests, StartOpensTheService)
{
    ASSERT_FALSE(symbolsInitialized);
    StartDebugSymbols();
    EXPECT_TRUE(symbolsInitialized);
}

TEST_F(DebugSymbolsTests, StopClosesOnceAndASecondStopDoesNothing)
{
    StartDebugSymbols();
    ASSERT_TRUE(symbolsInitialized);
    StopDebugSymbols();
    EXPECT_FALSE(symbolsInitialized);
    StopDebugSymbols();
    EXPECT_FALSE(symbolsInitialized);

    // The service was really closed: it opens again.
    StartDebugSymbols();
    EXPECT_TRUE(symbolsInitialized);
}

TEST_F(DebugSymbolsTests, OpenAndCloseCanBeRepeated)
{
    for (int round = 0; round < 3; ++round) {
        StartDebugSymbols();
        EXPECT_TRUE(symbolsInitialized) << "round " << round;
        StopDebugSymbols();
        EXPECT_FALSE(symbolsInitialized) << "round " << round;
    }
}
