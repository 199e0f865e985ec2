#include "klyx/platform/DebugSymbolService.h"

#include <cstdio>
#include <dlfcn.h>

namespace KLYX::Platform {

// The dynamic loader is the symbol service here: it is open as long as it can
// name a function of this process.
bool OpenSymbolService()
{
    Dl_info info{};
    return dladdr(reinterpret_cast<void*>(&OpenSymbolService), &info) != 0;
}

void CloseSymbolService() {}

void WriteToDebuggerChannel(const char* text)
{
    std::fputs(text, stderr);
}

}  // namespace KLYX::Platform
