/*
 * Checks how facts about a machine are turned into the SystemInfo record. A test fills in a
 * SystemFacts, passes it to ApplySystemFacts together with a starting record, and stores the
 * returned record back in the fixture. Facts that are not given keep the values of the starting
 * record, so the tables reset it before each row. All tests but the last use made-up facts and
 * exact results; the last asks the platform and can check only what holds on any machine it runs
 * on.
 */
#include "klyx/base/SystemInfo.h"

#include "klyx/base/TextOps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace KLYX;
using Platform::MemoryFacts;
using Platform::SystemFacts;
using Platform::WindowsVersion;

namespace {

// 64 bits wide, so that products such as 16384 * mebibyte, which is 2 to the 34th, don't overflow.
const uint64_t mebibyte = uint64_t(1) << 20;

// Each test gathers into a record of its own, which starts with the initial
// values.
class SystemInfoTests : public testing::Test {
protected:
    SystemInfo info;
};

// These are the values a new SystemInfo starts with. Other tests rely on the same numbers to show
// that a field was left alone, so a changed default must be changed there too.
void ExpectInitialValues(const SystemInfo& info)
{
    EXPECT_EQ(info.processorName, "NotPopulated");
    EXPECT_EQ(info.processorMHz, 3456u);
    EXPECT_EQ(info.processorCount, 2u);
    EXPECT_EQ(info.physicalMemoryMB, 789u);
    EXPECT_EQ(info.pageFileMB, 345u);
    EXPECT_EQ(info.osName, "NotPopulated");
    EXPECT_FALSE(info.singleProcessor);
}

}  // namespace

TEST_F(SystemInfoTests, NoFactsKeepTheInitialValues)
{
    info = ApplySystemFacts(SystemFacts{}, info);
    ExpectInitialValues(info);
}

TEST_F(SystemInfoTests, ProcessorNameIsTrimmedAtBothEndsOnly)
{
    SystemFacts facts;
    // The spaces, tab, carriage return and line feed at the ends go, but the double space before
    // "i7" stays.
    facts.processorName = "  \tIntel(R) Core(TM)  i7 CPU\r\n ";
    info = ApplySystemFacts(facts, info);
    EXPECT_EQ(info.processorName, "Intel(R) Core(TM)  i7 CPU");

    // Nothing else changed.
    EXPECT_EQ(info.processorMHz, 3456u);
    EXPECT_EQ(info.processorCount, 2u);
    EXPECT_EQ(info.physicalMemoryMB, 789u);
    EXPECT_EQ(info.pageFileMB, 345u);
    EXPECT_EQ(info.osName, "NotPopulated");
}

TEST_F(SystemInfoTests, ProcessorSpeedIsStoredTwice)
{
    SystemFacts facts;
    facts.processorMHz = 2000;
    info = ApplySystemFacts(facts, info);
    // The given 2000 is doubled, whereas the initial 3456 stays as it is when no speed is given.
    EXPECT_EQ(info.processorMHz, 4000u);
    EXPECT_EQ(info.processorName, "NotPopulated");
}

TEST_F(SystemInfoTests, ProcessorCountAndSingleProcessor)
{
    struct Case {
        const char* name;  // null: no name given
        uint32_t count;
        uint32_t expectedCount;
        bool expectedSingle;
    };
    // For a Pentium 4 the count is halved with integer division, so 3 gives 1, but a count of 1
    // stays 1 and does not drop to 0. The name matches in either case and with spaces around it,
    // yet "Intel Pentium 4" without the "(R)" marks is not halved. The single-processor flag
    // follows the count after halving.
    const std::vector<Case> cases = {
        {nullptr, 4, 4, false},
        {nullptr, 1, 1, true},
        {nullptr, 0, 2, false},  // zero is not taken
        {"Intel(R) Pentium(R) 4 CPU 3.00GHz", 2, 1, true},
        {"Intel(R) Pentium(R) 4 CPU 3.00GHz", 4, 2, false},
        {"Intel(R) Pentium(R) 4 CPU 3.00GHz", 1, 1, true},
        {"Intel(R) Pentium(R) 4 CPU 3.00GHz", 3, 1, true},
        {"  INTEL(R) PENTIUM(R) 4  ", 2, 1, true},
        {"Intel Pentium 4", 2, 2, false},
        {"Intel(R) Pentium(R) III", 2, 2, false},
        {"Intel(R) Pentium(R) 4", 0, 1, true},  // the initial 2, halved
    };
    for (const Case& c : cases) {
        // Without the reset a row would build on the one before: the third row gives no usable
        // count and would keep the 1 of the second row instead of the initial 2.
        info = SystemInfo{};
        SystemFacts facts;
        if (c.name)
            facts.processorName = c.name;
        facts.processorCount = c.count;
        info = ApplySystemFacts(facts, info);
        // A std::string must not be built from a null pointer, so rows without a name get a text
        // of their own.
        std::string label = std::string(c.name ? c.name : "(no name)") + ", count " + std::to_string(c.count);
        EXPECT_EQ(info.processorCount, c.expectedCount) << label;
        EXPECT_EQ(info.singleProcessor, c.expectedSingle) << label;
    }
}

TEST_F(SystemInfoTests, SingleProcessorIsRecomputedEvenWithoutACount)
{
    // Count and flag are set to contradict each other, so the right flag can only come from
    // working it out again from the stored count.
    info.processorCount = 1;
    info.singleProcessor = false;
    info = ApplySystemFacts(SystemFacts{}, info);
    EXPECT_TRUE(info.singleProcessor);

    info.processorCount = 8;
    info.singleProcessor = true;
    info = ApplySystemFacts(SystemFacts{}, info);
    EXPECT_FALSE(info.singleProcessor);
}

TEST_F(SystemInfoTests, MemoryInMebibytesWithPageFileWithoutPhysical)
{
    struct Case {
        uint64_t totalBytes;
        uint64_t commitBytes;
        uint32_t expectedPhysical;
        uint32_t expectedPageFile;
    };
    // Both sizes are rounded down to whole mebibytes before physical memory is subtracted. In the
    // fourth row that gives 3072 - 2048 = 1024, while subtracting the bytes first would give 1023.
    // The subtraction happens only when the commit size is the larger one; otherwise the unsigned
    // result would wrap in the third row.
    const std::vector<Case> cases = {
        {4096 * mebibyte, 8192 * mebibyte, 4096, 4096},
        {4096 * mebibyte, 4096 * mebibyte, 4096, 4096},  // equal: unchanged
        {4096 * mebibyte, 1024 * mebibyte, 4096, 1024},  // below physical: unchanged
        {2048 * mebibyte + mebibyte - 1, 3072 * mebibyte + 5, 2048, 1024},
        {mebibyte - 1, 3 * mebibyte, 0, 3},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        info = SystemInfo{};
        SystemFacts facts;
        // Memory facts count as given even when both are zero: the last row must replace the
        // initial 789 and 345 with 0.
        facts.memory = MemoryFacts{c.totalBytes, c.commitBytes};
        info = ApplySystemFacts(facts, info);
        EXPECT_EQ(info.physicalMemoryMB, c.expectedPhysical) << c.totalBytes << " / " << c.commitBytes;
        EXPECT_EQ(info.pageFileMB, c.expectedPageFile) << c.totalBytes << " / " << c.commitBytes;
    }
}

TEST_F(SystemInfoTests, WindowsVersionNames)
{
    struct Case {
        uint32_t major;
        uint32_t minor;
        uint32_t platformId;
        const char* expected;
    };
    // The platform id decides only within major version 4: 4.0 is Windows 95 with id 1 and Windows
    // NT4 with 0 or 2. A minor version without a name falls back to the era of its major version,
    // as 5.3 does, and from major version 7 on there is a single fallback.
    const std::vector<Case> cases = {
        {0, 0, 0, "Ancient Windows"},
        {3, 51, 2, "Ancient Windows"},
        {4, 0, 1, "Windows 95"},
        {4, 0, 2, "Windows NT4"},
        {4, 0, 0, "Windows NT4"},
        {4, 10, 1, "Windows 98"},
        {4, 90, 1, "Windows ME"},
        {4, 1, 1, "Unknown (Windows 95 era)"},
        {4, 20, 2, "Unknown (Windows 95 era)"},
        {5, 0, 2, "Windows 2000"},
        {5, 1, 2, "Windows XP"},
        {5, 2, 2, "Windows 2003"},
        {5, 3, 2, "Unknown (Windows XP era)"},
        {6, 0, 2, "Windows Vista"},
        {6, 1, 2, "Unknown (Windows vista era)"},
        {6, 2, 2, "Unknown (Windows vista era)"},
        {7, 0, 2, "Unknown (post-vista era)"},
        {10, 0, 2, "Unknown (post-vista era)"},
    };
    for (const Case& c : cases) {
        std::string label = std::to_string(c.major) + "." + std::to_string(c.minor) + " platform " +
                            std::to_string(c.platformId);
        // Each row is checked twice, by a direct call and then through the facts, so a failure of
        // the second check alone points to how the version is passed on.
        EXPECT_EQ(WindowsVersionName(c.major, c.minor, c.platformId), c.expected) << label;

        info = SystemInfo{};
        SystemFacts facts;
        facts.windowsVersion = WindowsVersion{c.major, c.minor, c.platformId};
        info = ApplySystemFacts(facts, info);
        EXPECT_EQ(info.osName, c.expected) << label;
    }
}

TEST_F(SystemInfoTests, OsNameFromAReadyName)
{
    SystemFacts facts;
    // A ready name is stored as it stands, without a Windows version being given.
    facts.osName = "Linux 6.1.0";
    info = ApplySystemFacts(facts, info);
    EXPECT_EQ(info.osName, "Linux 6.1.0");
}

TEST_F(SystemInfoTests, AllFactsTogether)
{
    SystemFacts facts;
    facts.processorName = " AMD Ryzen 7 ";
    facts.processorMHz = 1800;
    facts.processorCount = 16;
    // The commit size less physical memory leaves 20480 - 16384 = 4096 for the page file.
    facts.memory = MemoryFacts{16384 * mebibyte, 20480 * mebibyte};
    facts.windowsVersion = WindowsVersion{5, 1, 2};
    info = ApplySystemFacts(facts, info);
    EXPECT_EQ(info.processorName, "AMD Ryzen 7");
    EXPECT_EQ(info.processorMHz, 3600u);
    EXPECT_EQ(info.processorCount, 16u);
    EXPECT_EQ(info.physicalMemoryMB, 16384u);
    EXPECT_EQ(info.pageFileMB, 4096u);
    EXPECT_EQ(info.osName, "Windows XP");
    EXPECT_FALSE(info.singleProcessor);

    // A later set without facts leaves them all.
    const SystemInfo gathered = info;
    // The stored speed must stay 3600 here; doubling the record's value instead of the given fact
    // would make it 7200.
    info = ApplySystemFacts(SystemFacts{}, info);
    EXPECT_EQ(info, gathered);
}

TEST_F(SystemInfoTests, FactsOfThisMachineGiveSaneValues)
{
    // The real values differ from machine to machine, so the checks below are bounds and relations
    // between fields.
    info = ApplySystemFacts(Platform::QuerySystemFacts(), info);
    EXPECT_GE(info.processorCount, 1u);
    EXPECT_EQ(info.singleProcessor, info.processorCount <= 1);
    EXPECT_GT(info.physicalMemoryMB, 0u);
    EXPECT_FALSE(info.osName.empty());
    // Unlike the processor name, which may keep its initial text, the system name has to be
    // supplied by the platform.
    EXPECT_NE(info.osName, "NotPopulated");
    EXPECT_FALSE(info.processorName.empty());
    EXPECT_EQ(info.processorName, Trim(info.processorName));
    // A doubled speed is even, and so is the initial 3456, so this holds whether or not the
    // platform reports a speed.
    EXPECT_EQ(info.processorMHz % 2, 0u);
}
