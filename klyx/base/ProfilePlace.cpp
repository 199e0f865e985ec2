#include "klyx/base/ProfilePlace.h"

#include <filesystem>

namespace KLYX {

std::string ProfileFolder(const ProgramStart& start)
{
    if (!start.ownTerminal && !start.windowProgram)
        return std::string();
    if (start.cacheFolder.empty() || start.programName.empty())
        return std::string();
    std::string name = start.programName;
    // Windows matches file names without regard to case: LUMIVOLLEYW.EXE is
    // the same program.
    if (start.windowProgram && name.size() > 1 && (name.back() == 'w' || name.back() == 'W'))
        name.pop_back();
    return (std::filesystem::path(start.cacheFolder) / name).string();
}

}  // namespace KLYX
