#pragma once
// Where the profile file goes, from what the program knows of its own start.
// A rule of its own, so that every kind of start can be tried without making
// it; the profiler asks the platform and applies it (Profiler.cpp).
//
// Threads: any thread.
#include <string>

namespace KLYX {

struct ProgramStart {
    bool ownTerminal = false;    // Platform::RunsInOwnTerminal
    bool windowProgram = false;  // Platform::IsWindowProgram
    std::string cacheFolder;     // Platform::UserCacheFolder
    std::string programName;     // Platform::ProgramName
};

// The folder for the profile, or empty for the current folder. A program
// with a terminal of its own was started from a desktop menu or by a
// double-click, and the window program may have been started by a
// double-click without any terminal: either way in a folder the player did
// not choose (the home folder, the program's own, perhaps not writable), so
// the profile goes to a folder in the user's cache folder named after the
// program. The window program's file carries a "w" after the console
// program's name (lumivolleyw beside lumivolley), which the folder leaves
// out: the two programs share one folder. Started from a shell, or with the
// cache folder or the program's name unknown: the current folder.
std::string ProfileFolder(const ProgramStart& start);

}  // namespace KLYX
