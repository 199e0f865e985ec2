/*
 * Keeps one process-wide description of the machine, filled by a start-up callback that the static
 * registration enters. The callback queries the platform and merges the answers into the existing
 * values, so a fact that could not be obtained leaves its field as it was. The merge works on a
 * copy and touches no global, so it can be run on any set of facts.
 */
#include "klyx/base/SystemInfo.h"

#include "klyx/base/StartupRegistry.h"
#include "klyx/base/TextOps.h"

namespace KLYX {

SystemInfo systemInfo;

namespace {

const uint32_t windows9xPlatform = 1;

StartupRegistration registration(GatherSystemInfo, nullptr, StartupPriority::systemInfo);

}  // namespace

std::string WindowsVersionName(uint32_t major, uint32_t minor, uint32_t platformId)
{
    if (major <= 3)
        return "Ancient Windows";
    if (major == 4) {
        switch (minor) {
        case 0: return platformId == windows9xPlatform ? "Windows 95" : "Windows NT4";
        case 10: return "Windows 98";
        case 90: return "Windows ME";
        default: return "Unknown (Windows 95 era)";
        }
    }
    if (major == 5) {
        switch (minor) {
        case 0: return "Windows 2000";
        case 1: return "Windows XP";
        case 2: return "Windows 2003";
        default: return "Unknown (Windows XP era)";
        }
    }
    if (major == 6)
        return minor == 0 ? "Windows Vista" : "Unknown (Windows vista era)";
    return "Unknown (post-vista era)";
}

SystemInfo ApplySystemFacts(const Platform::SystemFacts& facts, SystemInfo info)
{
    // Cuts the name at its first NUL; without one, find returns npos and substr keeps the whole
    // text.
    if (facts.processorName)
        info.processorName = Trim(facts.processorName->substr(0, facts.processorName->find('\0')));
    if (facts.processorMHz)
        info.processorMHz = *facts.processorMHz * 2;
    if (facts.processorCount && *facts.processorCount > 0)
        info.processorCount = *facts.processorCount;

    // Pentium 4 processors report each core twice (hyper-threading).
    if (ToLowerCopy(info.processorName).find("pentium(r) 4") != std::string::npos) {
        // A count of 2 becomes 1, and a count of 1 would become 0, hence the lower limit.
        info.processorCount >>= 1;
        if (info.processorCount == 0)
            info.processorCount = 1;
    }

    if (facts.memory) {
        info.physicalMemoryMB = static_cast<uint32_t>(facts.memory->totalPhysicalBytes >> 20);
        info.pageFileMB = static_cast<uint32_t>(facts.memory->commitLimitBytes >> 20);
        // The commit limit covers memory and page file together: 6144 MB with 4096 MB of memory
        // leaves 2048. The test keeps the unsigned subtraction from wrapping.
        if (info.physicalMemoryMB < info.pageFileMB)
            info.pageFileMB -= info.physicalMemoryMB;
    }

    if (facts.windowsVersion)
        info.osName = WindowsVersionName(facts.windowsVersion->major, facts.windowsVersion->minor,
                                         facts.windowsVersion->platformId);
    else if (facts.osName)
        info.osName = *facts.osName;

    // Derived last, from the corrected count, because SpinLock yields on every failed turn when it
    // is set.
    info.singleProcessor = info.processorCount <= 1;
    return info;
}

void GatherSystemInfo()
{
    systemInfo = ApplySystemFacts(Platform::QuerySystemFacts(), systemInfo);
}

}  // namespace KLYX
