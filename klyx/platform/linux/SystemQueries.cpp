/*
 * Gathers processor, memory and system facts from /proc, the scheduler and uname. Each source is
 * read independently, and one that fails leaves its fact at the default instead of stopping the
 * rest.
 */
#include "klyx/platform/SystemQueries.h"

#include <fstream>
#include <sched.h>
#include <sstream>
#include <sys/utsname.h>

namespace KLYX::Platform {

namespace {

// The value after the colon of the first "key : value" line whose key is `key`.
std::optional<std::string> ReadProcField(const char* path, const std::string& key)
{
    // A file that cannot be opened yields no lines, so it ends as nullopt, just like a missing
    // key.
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        // /proc/cpuinfo pads keys with tabs before the colon. The value is returned untrimmed.
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        if (name == key)
            return line.substr(colon + 1);
    }
    return std::nullopt;
}

// The kernel counts in units of 1024 bytes: "16384 kB" gives 16777216.
std::optional<uint64_t> ReadMemInfoBytes(const std::string& key)
{
    auto value = ReadProcField("/proc/meminfo", key);
    if (!value)
        return std::nullopt;
    std::istringstream in(*value);
    uint64_t kibibytes = 0;
    if (!(in >> kibibytes))
        return std::nullopt;
    return kibibytes * 1024u;
}

}  // namespace

SystemFacts QuerySystemFacts()
{
    SystemFacts facts;

    facts.processorName = ReadProcField("/proc/cpuinfo", "model name");
    if (auto mhz = ReadProcField("/proc/cpuinfo", "cpu MHz")) {
        std::istringstream in(*mhz);
        double value = 0;
        // The bounds keep the cast within uint32_t; the fraction is dropped, so 2399.998 becomes
        // 2399.
        if (in >> value && value >= 0 && value < 4294967295.0)
            facts.processorMHz = static_cast<uint32_t>(value);
    }

    cpu_set_t usable;
    CPU_ZERO(&usable);
    // Counts the processors this thread may run on, which can be fewer than the machine has.
    if (sched_getaffinity(0, sizeof usable, &usable) == 0)
        facts.processorCount = static_cast<uint32_t>(CPU_COUNT(&usable));

    auto total = ReadMemInfoBytes("MemTotal");
    auto commit = ReadMemInfoBytes("CommitLimit");
    if (total && commit)
        facts.memory = MemoryFacts{*total, *commit};

    utsname name{};
    if (uname(&name) == 0)
        facts.osName = std::string(name.sysname) + " " + name.release;

    return facts;
}

}  // namespace KLYX::Platform
