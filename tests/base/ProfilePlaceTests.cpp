// Where the profile goes for each kind of start.
#include "klyx/base/ProfilePlace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Checks ProfileFolder on hand-built starts, where an empty result means the current folder and
// any other is a folder in the cache named after the program.
const std::string cache = "cache";

// Joins through std::filesystem because the tests compare exact text, and the separator differs by
// platform.
std::string InCache(const std::string& name)
{
    return (std::filesystem::path(cache) / name).string();
}

// The two flags are adjacent bools, so swapping them still compiles: terminal first, window
// program second.
KLYX::ProgramStart Start(bool ownTerminal, bool windowProgram, const std::string& programName)
{
    KLYX::ProgramStart start;
    start.ownTerminal = ownTerminal;
    start.windowProgram = windowProgram;
    start.cacheFolder = cache;
    start.programName = programName;
    return start;
}

TEST(ProfilePlaceTest, AStartFromAShellKeepsTheProfileInTheCurrentFolder)
{
    EXPECT_EQ(KLYX::ProfileFolder(Start(false, false, "lumivolley")), "");
}

TEST(ProfilePlaceTest, AProgramInATerminalOfItsOwnKeepsItInTheCacheUnderItsWholeName)
{
    EXPECT_EQ(KLYX::ProfileFolder(Start(true, false, "lumivolley")), InCache("lumivolley"));
    // Only the window program's name loses its "w".
    EXPECT_EQ(KLYX::ProfileFolder(Start(true, false, "draw")), InCache("draw"));
}

TEST(ProfilePlaceTest, TheWindowProgramSharesTheConsoleProgramsFolderWithOrWithoutATerminal)
{
    EXPECT_EQ(KLYX::ProfileFolder(Start(false, true, "lumivolleyw")), InCache("lumivolley"));
    EXPECT_EQ(KLYX::ProfileFolder(Start(true, true, "lumivolleyw")), InCache("lumivolley"));
    // The suffix matches in upper case too, and the rest keeps its case.
    EXPECT_EQ(KLYX::ProfileFolder(Start(false, true, "LUMIVOLLEYW")), InCache("LUMIVOLLEY"));
    // A window program renamed without the "w" keeps its name.
    EXPECT_EQ(KLYX::ProfileFolder(Start(false, true, "lumivolley")), InCache("lumivolley"));
    // Dropping the "w" here would leave no name at all, so it stays.
    EXPECT_EQ(KLYX::ProfileFolder(Start(false, true, "w")), InCache("w"));
}

TEST(ProfilePlaceTest, WithoutACacheFolderOrAProgramNameTheCurrentFolder)
{
    // With its cache folder this start would give lumivolley in the cache, so clearing that one
    // field decides the result.
    KLYX::ProgramStart noCache = Start(true, true, "lumivolleyw");
    noCache.cacheFolder.clear();
    EXPECT_EQ(KLYX::ProfileFolder(noCache), "");
    EXPECT_EQ(KLYX::ProfileFolder(Start(true, true, "")), "");
    EXPECT_EQ(KLYX::ProfileFolder(Start(true, false, "")), "");
}

}  // namespace
