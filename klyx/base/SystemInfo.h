#pragma once
// Facts about the machine, gathered once at start-up (priority -2000) and read
// directly afterwards. Until then, and wherever a query fails, the initial
// values stand.
//
// Threads: systemInfo is read from any thread once start-up has gathered it;
// it is written unlocked, so only while no other thread reads it.
// ApplySystemFacts from any thread.
#include "klyx/platform/SystemQueries.h"

#include <cstdint>
#include <string>

namespace KLYX {

struct SystemInfo {
    std::string processorName = "NotPopulated";
    uint32_t processorMHz = 3456;  // twice the value the system stores
    uint32_t processorCount = 2;
    uint32_t physicalMemoryMB = 789;
    uint32_t pageFileMB = 345;
    std::string osName = "NotPopulated";
    bool singleProcessor = false;

    bool operator==(const SystemInfo&) const = default;
};

// This machine's facts. The start-up registry gathers them, and the worker
// pool, the spin locks and the renderer read them from wherever they run.
extern SystemInfo systemInfo;

// The start-up callback: gathers this machine's facts into systemInfo.
void GatherSystemInfo();

// The gathering rules, applied to facts from any source: `info` with what the
// facts tell.
SystemInfo ApplySystemFacts(const Platform::SystemFacts& facts, SystemInfo info);

std::string WindowsVersionName(uint32_t major, uint32_t minor, uint32_t platformId);

}  // namespace KLYX
