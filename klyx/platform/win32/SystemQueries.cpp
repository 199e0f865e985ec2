/*
 * Gathers processor, memory and Windows version facts from the registry and the Win32 API into one
 * SystemFacts. QuerySystemFacts runs the four helpers in turn; they share nothing but the struct
 * they fill, so none depends on another having run. A query that fails leaves its field at the
 * default and does not stop the others.
 */
#include "klyx/platform/SystemQueries.h"

#include <windows.h>

#include <vector>

namespace KLYX::Platform {

namespace {

const char* const processorKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
const char* const processorsKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor";

void QueryProcessor(SystemFacts& facts)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, processorKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;

    std::vector<char> name(2048, '\0');
    DWORD size = static_cast<DWORD>(name.size());
    if (RegQueryValueExA(key, "ProcessorNameString", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(name.data()), &size) == ERROR_SUCCESS) {
        // A registry string need not end in a zero, so one is forced into the last byte before the
        // buffer is read as text.
        name.back() = '\0';
        facts.processorName = std::string(name.data());
    }

    DWORD mhz = 0;
    // The name query left its own length in size; the call would otherwise measure mhz by that.
    size = sizeof mhz;
    if (RegQueryValueExA(key, "~MHz", nullptr, nullptr, reinterpret_cast<BYTE*>(&mhz), &size) == ERROR_SUCCESS)
        facts.processorMHz = mhz;

    RegCloseKey(key);
}

void QueryProcessorCount(SystemFacts& facts)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, processorsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD subKeys = 0;
    // The processors are numbered subkeys (0, 1 and so on), so counting subkeys counts them.
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr) == ERROR_SUCCESS)
        facts.processorCount = subKeys;
    RegCloseKey(key);
}

void QueryMemory(SystemFacts& facts)
{
    MEMORYSTATUSEX status{};
    // The call fails unless the length is set first. ullTotalPageFile is the commit limit,
    // physical memory included, not the page file alone.
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status))
        facts.memory = MemoryFacts{status.ullTotalPhys, status.ullTotalPageFile};
}

void QueryVersion(SystemFacts& facts)
{
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    BOOL ok = GetVersionExA(&version);
#pragma GCC diagnostic pop
    if (ok)
        facts.windowsVersion = WindowsVersion{version.dwMajorVersion, version.dwMinorVersion, version.dwPlatformId};
}

}  // namespace

SystemFacts QuerySystemFacts()
{
    SystemFacts facts;
    QueryProcessor(facts);
    QueryProcessorCount(facts);
    QueryMemory(facts);
    QueryVersion(facts);
    return facts;
}

}  // namespace KLYX::Platform
