/*
 * Checks the text that CProfiler leaves on disk: the header at creation, warnings for unpaired
 * calls while it lives, and the timing report on destruction. The fixture gives a test its own
 * temporary file and sets a fake clock to zero; the test then moves the clock with At, calls the
 * profiler, destroys it and compares the file with literal text. The clock is one global, so At
 * has to come just before the call whose time matters. The last test instead goes through
 * KLYX::ProfileScope and the process-wide profiler, with its own file.
 */
#include "klyx/base/Profiler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A counter that shows the time the test set, then moves on by one tick, as a
// real clock moves on while the code runs. Only the first read of each call
// sees the time the test chose.
uint64_t fakeNow = 0;

uint64_t ReadFakeCounter()
{
    uint64_t now = fakeNow;
    fakeNow += 1;
    return now;
}

// Sets what the next counter read returns; later reads drift upwards from there. After At(10) a
// first read gives 10 and a second 11, so a call left without its own At gets a time that depends
// on how many reads came before.
void At(uint64_t ticks)
{
    fakeNow = ticks;
}

// Read as text, so that the line ends of either system compare as "\n".
std::string ReadFile(const fs::path& path)
{
    // A file that is missing or cannot be opened reads as an empty string, so a comparison with
    // expected text fails instead of throwing.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    // The stream truncates an existing file and closes it on return, so the text is on disk before
    // a profiler opens the same path.
    std::ofstream out(path);
    out << text;
}

// A plain pointer, so it must be joined to a std::string: wrap it in one before adding a literal,
// since two pointers cannot be added.
const char* const header = "Profile File Started.\n\n";

// The file named here is the one passed to the repeated start, not that of the start still open.
std::string StartWarning(const std::string& name, const std::string& file)
{
    return "Warning: ProfileStart called without a matching ProfileStop\n  Name: " + name + "\n  File: " + file +
           "\n\n";
}

std::string StopWarning(const std::string& name, const std::string& file)
{
    return "Warning: ProfileStop called without a matching ProfileStart\n  Name: " + name + "\n  File: " + file +
           "\n\n";
}

// Works on a file named after the running test, so tests with different names do not share one. A
// profiler local to a test body is destroyed before TearDown, so the report written at that point
// is removed too.
class ProfilerTests : public testing::Test {
protected:
    void SetUp() override
    {
        std::string testName = testing::UnitTest::GetInstance()->current_test_info()->name();
        path = fs::temp_directory_path() / ("klyx_profiler_" + testName + ".txt");
        // A missing file is no error here, but one that cannot be deleted throws and fails the
        // test before stale text can mislead it.
        fs::remove(path);
        At(0);
    }

    void TearDown() override
    {
        // The error code keeps a failed cleanup from throwing and failing a test that has passed.
        std::error_code ignored;
        fs::remove(path, ignored);
    }

    // 1024 ticks a second keeps every time in the reports exact.
    std::unique_ptr<CProfiler> MakeProfiler(uint64_t frequency = 1024)
    {
        return std::make_unique<CProfiler>(path.string(), ReadFakeCounter, frequency);
    }

    fs::path path;
};

}  // namespace

TEST_F(ProfilerTests, CreationStartsAFreshFile)
{
    WriteFile(path, "left over from an earlier run\n");
    auto profiler = MakeProfiler();
    // Read while the profiler is still alive, so the header must already have reached the disk and
    // the old text must be gone.
    EXPECT_EQ(ReadFile(path), header);
}

// Physics collects 64 + 128 + 32 = 224 ticks: 224 / 1024 = 0.21875 s in total, a third of that on
// average, and 10.9% of the 2 s run, shown as 10%. Audio has the same total yet follows Physics,
// which fixes the order of ties: Physics started first, and an alphabetical order would swap them.
TEST_F(ProfilerTests, ReportListsSectionsByTotalTime)
{
    auto profiler = MakeProfiler();

    At(10);
    // A start without a stop still makes a section, listed with zero samples and an average of
    // zero.
    profiler->Start("Idle", "game/Idle");  // never stopped
    At(100);
    profiler->Start("Physics", "game/Physics");
    At(164);
    profiler->Stop("Physics", "game/Physics");  // 64 ticks
    At(200);
    profiler->Start("Render", "game/Render");
    At(712);
    profiler->Stop("Render", "game/Render");  // 512 ticks
    At(800);
    profiler->Start("Physics", "game/Physics");
    At(928);
    profiler->Stop("Physics", "game/Physics");  // 128 ticks
    At(1000);
    profiler->Start("Physics", "game/Physics");
    At(1032);
    profiler->Stop("Physics", "game/Physics");  // 32 ticks
    At(1100);
    profiler->Start("Audio", "game/Audio");
    At(1324);
    profiler->Stop("Audio", "game/Audio");  // 224 ticks, the same total as Physics

    // Nothing but the header until the profiler ends.
    EXPECT_EQ(ReadFile(path), header);

    At(2048);
    profiler.reset();

    const std::string expected = std::string(header) +
                                 "Total program execution time: 2.000000 seconds.\n\n"
                                 " -- Profiles --\n\n"
                                 "Render - game/Render\n"
                                 " Average time: 500.000000 ms\n"
                                 " Max time: 500.000000 ms\n"
                                 " Min time: 500.000000 ms\n"
                                 " Total time: 0.500000 seconds\n"
                                 " Samples taken: 1\n"
                                 " Percentage of total time: 25%\n\n"
                                 "Physics - game/Physics\n"
                                 " Average time: 72.916667 ms\n"
                                 " Max time: 125.000000 ms\n"
                                 " Min time: 31.250000 ms\n"
                                 " Total time: 0.218750 seconds\n"
                                 " Samples taken: 3\n"
                                 " Percentage of total time: 10%\n\n"
                                 "Audio - game/Audio\n"
                                 " Average time: 218.750000 ms\n"
                                 " Max time: 218.750000 ms\n"
                                 " Min time: 218.750000 ms\n"
                                 " Total time: 0.218750 seconds\n"
                                 " Samples taken: 1\n"
                                 " Percentage of total time: 10%\n\n"
                                 "Idle - game/Idle\n"
                                 " Average time: 0.000000 ms\n"
                                 " Max time: 0.000000 ms\n"
                                 " Min time: 0.000000 ms\n"
                                 " Total time: 0.000000 seconds\n"
                                 " Samples taken: 0\n"
                                 " Percentage of total time: 0%\n\n";
    EXPECT_EQ(ReadFile(path), expected);
}

// A clock that starts at 5000 shows that the total is a difference, (7500 - 5000) / 1000 = 2.5 s,
// and not the raw counter. With no sections the report ends after its title.
TEST_F(ProfilerTests, TotalTimeCountsFromCreation)
{
    At(5000);
    auto profiler = MakeProfiler(1000);
    At(7500);
    profiler.reset();
    EXPECT_EQ(ReadFile(path), std::string(header) +
                                  "Total program execution time: 2.500000 seconds.\n\n"
                                  " -- Profiles --\n\n");
}

// Notes head the report, so that whoever rewrites the file meanwhile cannot lose them.
TEST_F(ProfilerTests, NotesHeadTheReportInTheirOrder)
{
    At(0);
    auto profiler = MakeProfiler(1000);
    profiler->Note("Pixel tracer: AVX2, 8 pixels at once.");
    profiler->Note("second");
    // Deleting the file in mid-run takes the header with it, so the expected text has none. The
    // notes must still appear, which means they are written with the report at the end.
    fs::remove(path);
    At(1000);
    profiler.reset();
    EXPECT_EQ(ReadFile(path), "Pixel tracer: AVX2, 8 pixels at once.\n\n"
                              "second\n\n"
                              "Total program execution time: 1.000000 seconds.\n\n"
                              " -- Profiles --\n\n");
}

// The report reads the clock after the stop did, so the total is slightly over 1000 ticks and the
// share about 99.8%. Rounding would print 100%.
TEST_F(ProfilerTests, PercentageIsTruncated)
{
    auto profiler = MakeProfiler(1000);
    At(1);
    profiler->Start("Almost", "game/Almost");
    At(1000);
    profiler->Stop("Almost", "game/Almost");  // 999 of 1000 ticks
    profiler.reset();
    EXPECT_NE(ReadFile(path).find(" Percentage of total time: 99%\n\n"), std::string::npos) << ReadFile(path);
}

TEST_F(ProfilerTests, UnmatchedCallsAreReportedAndRecordNothing)
{
    auto profiler = MakeProfiler();

    At(100);
    profiler->Start("Net", "game/NetFirst");
    At(200);
    // Had the first start counted, the sample would be 456 - 100 = 356 ticks, about 348 ms,
    // instead of the 250 ms expected below.
    profiler->Start("Net", "game/NetSecond");  // restarts the sample
    At(456);
    profiler->Stop("Net", "game/NetStop");  // 256 ticks since the second start
    At(500);
    profiler->Stop("Net", "game/NetExtra");
    profiler->Stop("Never", "game/Never");

    // The warnings are in the file before the profiler ends, in the order of the calls.
    EXPECT_EQ(ReadFile(path), header + StartWarning("Net", "game/NetSecond") +
                                  StopWarning("Net", "game/NetExtra") + StopWarning("Never", "game/Never"));

    At(1024);
    profiler.reset();

    // The section keeps the file of its first start; a stop alone makes none.
    const std::string expected = header + StartWarning("Net", "game/NetSecond") +
                                 StopWarning("Net", "game/NetExtra") + StopWarning("Never", "game/Never") +
                                 "Total program execution time: 1.000000 seconds.\n\n"
                                 " -- Profiles --\n\n"
                                 "Net - game/NetFirst\n"
                                 " Average time: 250.000000 ms\n"
                                 " Max time: 250.000000 ms\n"
                                 " Min time: 250.000000 ms\n"
                                 " Total time: 0.250000 seconds\n"
                                 " Samples taken: 1\n"
                                 " Percentage of total time: 25%\n\n";
    EXPECT_EQ(ReadFile(path), expected);
}

// The early stop must leave no trace in the section: the later start creates it with its own file,
// and the one sample is 164 - 100 = 64 ticks, or 62.5 ms.
TEST_F(ProfilerTests, SectionCanBeTimedAgainAfterAnUnmatchedStop)
{
    auto profiler = MakeProfiler();
    At(10);
    profiler->Stop("Late", "game/Late");
    At(100);
    profiler->Start("Late", "game/LateStart");
    At(164);
    profiler->Stop("Late", "game/Late");
    At(2048);
    profiler.reset();

    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("Late - game/LateStart\n"
                        " Average time: 62.500000 ms\n"
                        " Max time: 62.500000 ms\n"
                        " Min time: 62.500000 ms\n"
                        " Total time: 0.062500 seconds\n"
                        " Samples taken: 1\n"),
              std::string::npos)
        << text;
}

TEST_F(ProfilerTests, FileThatCannotBeOpenedDoesNotStopProfiling)
{
    const fs::path directory = path.parent_path() / (path.stem().string() + "_directory");
    // A directory left by an interrupted run would let the file open and defeat the test.
    fs::remove_all(directory);
    const fs::path file = directory / "profile.txt";
    {
        // Built directly because MakeProfiler would use the fixture's path, which can be opened.
        CProfiler profiler(file.string(), ReadFakeCounter, 1000);
        EXPECT_FALSE(fs::exists(file));
        At(100);
        profiler.Start("Lost", "game/Lost");
        At(200);
        profiler.Start("Lost", "game/Lost");  // the warning cannot be written
        At(600);
        profiler.Stop("Lost", "game/Lost");
        EXPECT_FALSE(fs::exists(file));

        // The report finds the directory in place at the end.
        ASSERT_TRUE(fs::create_directory(directory));
        // The profiler is destroyed at the closing brace and takes 1000 as its end time; the
        // restarted sample of 600 - 200 = 400 ticks is then 40%.
        At(1000);
    }
    // The header and the warning fell due while the directory was missing and are not made up for
    // later; the report opens the file anew and stands alone.
    EXPECT_EQ(ReadFile(file), "Total program execution time: 1.000000 seconds.\n\n"
                              " -- Profiles --\n\n"
                              "Lost - game/Lost\n"
                              " Average time: 400.000000 ms\n"
                              " Max time: 400.000000 ms\n"
                              " Min time: 400.000000 ms\n"
                              " Total time: 0.400000 seconds\n"
                              " Samples taken: 1\n"
                              " Percentage of total time: 40%\n\n");
    // TearDown removes just the fixture's own path, so this directory has to go here.
    fs::remove_all(directory);
}

// Both scopes share one section name. The inner start finds the outer one open and warns with its
// own file; the inner stop closes the section, so the outer stop warns with the fixed file name
// that ProfileScope passes.
TEST_F(ProfilerTests, ScopeStartsWithItsFileAndStopsWithTheProfilerName)
{
    // The process-wide profiler writes "_profile.txt" in the current directory.
    const std::string name = "ProfilerTests.Scope";
    {
        KLYX::ProfileScope outer(name, "tests/Outer");
        {
            KLYX::ProfileScope inner(name, "tests/Inner");
        }
        // The inner scope's stop ended the section, so this one has no start.
    }
    // This profiler outlives the test and its file may hold other text, so the test searches for
    // the two warnings instead of comparing the whole.
    const std::string text = ReadFile("_profile.txt");
    EXPECT_NE(text.find(StartWarning(name, "tests/Inner")), std::string::npos) << text;
    EXPECT_NE(text.find(StopWarning(name, "klyx/base/Profiler")), std::string::npos) << text;
}
