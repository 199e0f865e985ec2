#pragma once
// Raw facts about the machine, as the operating system reports them. Each one
// is absent when its query failed; the framework decides what to keep.
//
// Threads: any thread; the framework asks once, at start-up.
#include <cstdint>
#include <optional>
#include <string>

namespace KLYX::Platform {

struct MemoryFacts {
    uint64_t totalPhysicalBytes = 0;
    uint64_t commitLimitBytes = 0;  // physical memory plus page file
};

struct WindowsVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t platformId = 0;
};

struct SystemFacts {
    std::optional<std::string> processorName;  // untrimmed
    std::optional<uint32_t> processorMHz;      // as the system stores it
    std::optional<uint32_t> processorCount;
    std::optional<MemoryFacts> memory;
    std::optional<WindowsVersion> windowsVersion;  // Windows only
    std::optional<std::string> osName;             // other systems: a ready name
};

SystemFacts QuerySystemFacts();

}  // namespace KLYX::Platform
