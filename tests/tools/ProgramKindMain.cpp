// Test helper: whether the platform takes this program for the window
// program. The Windows build makes it twice from this file, as it makes the
// game: program_kind for the console and program_kindw for the Windows GUI
// subsystem.
//   program_kind console|window
// Ends with 0 when the platform says what the argument says, 1 when it does
// not, 2 for another argument. Like every program on the framework it leaves
// its profile where the profiler puts the profile of such a program.
#include "klyx/platform/Terminal.h"

#include <string>

int main(int argc, char* argv[])
{
    const std::string kind = argc == 2 ? argv[1] : "";
    if (kind != "console" && kind != "window")
        return 2;
    return KLYX::Platform::IsWindowProgram() == (kind == "window") ? 0 : 1;
}
