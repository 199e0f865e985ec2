#pragma once
// Facts about the machine, gathered once at start-up (priority -2000) and read
// directly afterwards. Until then, and wherever a query fails, the initial
// values stand.
//
// Threads: read from any thread once start-up has gathered them; they are
// written unlocked, so ApplySystemFacts only while no other thread reads.
#include "klyx/platform/SystemQueries.h"

#include <cstdint>
#include <string>

namespace KLYX {

extern std::string processorName;   // "NotPopulated"
extern uint32_t processorMHz;       // 3456; twice the value the system stores
extern uint32_t processorCount;     // 2
extern uint32_t physicalMemoryMB;   // 789
extern uint32_t pageFileMB;         // 345
extern std::string osName;          // "NotPopulated"
extern bool singleProcessor;        // false

void GatherSystemInfo();

// The gathering rules, applied to facts from any source.
void ApplySystemFacts(const Platform::SystemFacts& facts);

std::string WindowsVersionName(uint32_t major, uint32_t minor, uint32_t platformId);

}  // namespace KLYX
