#include "klyx/base/StartupRegistry.h"

#include "klyx/base/ErrorLog.h"

#include <algorithm>
#include <vector>

namespace KLYX {

namespace {

struct Entry {
    int32_t priority;
    StartupCallback callback;
};

struct Registry {
    std::vector<Entry> startup;
    std::vector<Entry> shutdown;
    bool initialized = false;
};

// Made on first use, whichever static initialiser comes first, and kept for the
// life of the process so that late registrations never meet a destroyed list.
Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

void SortByPriority(std::vector<Entry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.priority < b.priority; });
}

}  // namespace

void AddStartupCallback(StartupCallback callback, int32_t priority)
{
    TheRegistry().startup.push_back({priority, callback});
}

void AddShutdownCallback(StartupCallback callback, int32_t priority)
{
    TheRegistry().shutdown.push_back({priority, callback});
}

void FrameworkInit()
{
    Registry& registry = TheRegistry();
    if (registry.initialized) {
        LogError("Framework is being initialized, but is already initialized.  Ignoring.\n");
        return;
    }
    registry.initialized = true;
    SortByPriority(registry.startup);
    // By index: a callback may register further entries, which wait for the next run.
    const size_t count = registry.startup.size();
    for (size_t i = 0; i < count; ++i)
        registry.startup[i].callback();
}

void FrameworkShutdown()
{
    Registry& registry = TheRegistry();
    if (!registry.initialized) {
        LogError("Framework is being shutdown, but is already shutdown.  Ignoring.\n");
        return;
    }
    SortByPriority(registry.shutdown);
    const std::vector<Entry> entries = registry.shutdown;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        it->callback();
    registry.initialized = false;
}

StartupRegistration::StartupRegistration(StartupCallback startup, StartupCallback shutdown, int32_t priority)
{
    if (startup)
        AddStartupCallback(startup, priority);
    if (shutdown)
        AddShutdownCallback(shutdown, priority);
}

}  // namespace KLYX
